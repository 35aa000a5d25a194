#pragma once

#include "models/discipline_log_entry.h"

#include <QList>
#include <QSharedData>
#include <QSharedDataPointer>

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <new>

// The Player's history, newest first. It only ever grows at the front, and it
// is shared with the store writer's snapshot and the statistics screen while
// it grows: so the entries live in fixed-size chunks, each implicitly shared,
// and a new entry touches only the front chunk. Copying the value copies one
// pointer per chunk; a change to a shared value copies at most the one chunk
// it writes to, never the whole list.
//
// Only the first and the last chunk may be partly filled; the front chunk
// fills from its end towards its start and the back chunk the other way, so
// both prepend and append are constant time and at() finds any entry by
// arithmetic.
class DisciplineHistory {
    struct Chunk;

public:
    // Entries per chunk: what a change to a shared history copies at most.
    static constexpr int kChunkSize = 256;

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = DisciplineLogEntry;
        using difference_type = qsizetype;
        using pointer = const DisciplineLogEntry*;
        using reference = const DisciplineLogEntry&;

        const_iterator() = default;
        reference operator*() const { return _owner->at(_index); }
        pointer operator->() const { return &_owner->at(_index); }
        reference operator[](difference_type n) const { return _owner->at(_index + n); }
        const_iterator& operator++() {
            ++_index;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++_index;
            return before;
        }
        const_iterator& operator--() {
            --_index;
            return *this;
        }
        const_iterator operator--(int) {
            const_iterator before = *this;
            --_index;
            return before;
        }
        const_iterator& operator+=(difference_type n) {
            _index += n;
            return *this;
        }
        const_iterator& operator-=(difference_type n) {
            _index -= n;
            return *this;
        }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
            return a._index - b._index;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a._index == b._index; }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a._index <=> b._index; }

    private:
        friend class DisciplineHistory;
        const_iterator(const DisciplineHistory* owner, qsizetype index) : _owner(owner), _index(index) {}
        const DisciplineHistory* _owner = nullptr;
        qsizetype _index = 0;
    };
    using iterator = const_iterator;
    using value_type = DisciplineLogEntry;
    using size_type = qsizetype;

    DisciplineHistory() = default;
    DisciplineHistory(std::initializer_list<DisciplineLogEntry> entries);
    // The entries in the list's order (newest first).
    DisciplineHistory(const QList<DisciplineLogEntry>& entries);

    qsizetype size() const { return _size; }
    qsizetype count() const { return _size; }
    bool isEmpty() const { return _size == 0; }

    const DisciplineLogEntry& at(qsizetype i) const {
        const Chunk& head = *_chunks.at(0);
        const qsizetype inHead = head.end - head.begin;
        if (i < inHead)
            return head.slot(head.begin + int(i));
        const qsizetype rest = i - inHead;
        return _chunks.at(1 + rest / kChunkSize)->slot(int(rest % kChunkSize));
    }
    const DisciplineLogEntry& operator[](qsizetype i) const { return at(i); }
    // Copies the one chunk holding the entry when it is shared.
    DisciplineLogEntry& operator[](qsizetype i);
    const DisciplineLogEntry& first() const { return at(0); }
    const DisciplineLogEntry& front() const { return at(0); }
    const DisciplineLogEntry& last() const { return at(_size - 1); }

    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, _size}; }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    // A new newest entry.
    void prepend(const DisciplineLogEntry& entry);
    void prepend(DisciplineLogEntry&& entry);
    // Puts every entry of `newer` before the present ones, in its order; costs
    // what `newer` holds, whatever the length of this one.
    void prependAll(const DisciplineHistory& newer);
    // A new oldest entry (reading a stored history, which is written newest first).
    void append(const DisciplineLogEntry& entry);
    void append(DisciplineLogEntry&& entry);
    // Room for the chunk pointers of `entries` entries; the chunks come as they fill.
    void reserve(qsizetype entries);
    void clear();

    QList<DisciplineLogEntry> toList() const;

    // Whether both are the same value without having been compared.
    bool isSharedWith(const DisciplineHistory& other) const { return _chunks.isSharedWith(other._chunks); }

    friend bool operator==(const DisciplineHistory& a, const DisciplineHistory& b);

private:
    struct Chunk : QSharedData {
        Chunk() = default;
        // Copies the live entries to the same slots, so the free room stays where it was.
        Chunk(const Chunk& other);
        Chunk& operator=(const Chunk&) = delete;
        ~Chunk();

        DisciplineLogEntry& slot(int at) { return *std::launder(reinterpret_cast<DisciplineLogEntry*>(storage) + at); }
        const DisciplineLogEntry& slot(int at) const {
            return *std::launder(reinterpret_cast<const DisciplineLogEntry*>(storage) + at);
        }
        int size() const { return end - begin; }

        // Live entries are the slots [begin, end).
        int begin = 0;
        int end = 0;
        alignas(DisciplineLogEntry) std::byte storage[kChunkSize * sizeof(DisciplineLogEntry)];
    };

    // The front chunk with room before its first entry, made when there is none.
    Chunk& frontWithRoom();
    Chunk& backWithRoom();

    QList<QSharedDataPointer<Chunk>> _chunks;
    qsizetype _size = 0;
};
