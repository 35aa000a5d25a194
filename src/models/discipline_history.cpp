/*
 * Stores a history as implicitly shared chunks and grows it at either end. An add asks
 * frontWithRoom or backWithRoom for an unshared chunk with a free slot at that end, constructs the
 * entry there, and only then moves the chunk's bound and the total. Non-const access to a chunk
 * pointer detaches it, so code that only looks goes through const access. Every chunk after the
 * first starts at slot 0, and those between the ends are full; indexing depends on both.
 */
#include "models/discipline_history.h"

#include <utility>

DisciplineHistory::Chunk::Chunk(const Chunk& other) : QSharedData(other), begin(other.begin), end(other.begin) {
    // `end` follows the copies, so a throwing copy leaves a chunk that
    // destroys exactly what was built.
    for (; end < other.end; ++end)
        new (&slot(end)) DisciplineLogEntry(other.slot(end));
}

// The storage is raw bytes, so entries are destroyed by hand, and only the live range: the free
// slots hold no object.
DisciplineHistory::Chunk::~Chunk() {
    for (int at = begin; at < end; ++at)
        slot(at).~DisciplineLogEntry();
}

DisciplineHistory::DisciplineHistory(std::initializer_list<DisciplineLogEntry> entries) {
    reserve(qsizetype(entries.size()));
    for (const DisciplineLogEntry& entry : entries)
        append(entry);
}

DisciplineHistory::DisciplineHistory(const QList<DisciplineLogEntry>& entries) {
    reserve(entries.size());
    for (const DisciplineLogEntry& entry : entries)
        append(entry);
}

DisciplineLogEntry& DisciplineHistory::operator[](qsizetype i) {
    // Read as const, so finding the place does not copy a shared head chunk when the entry lies in
    // another one.
    const Chunk& head = *std::as_const(_chunks).at(0);
    const qsizetype inHead = head.end - head.begin;
    if (i < inHead) {
        Chunk& chunk = *_chunks.first();
        return chunk.slot(chunk.begin + int(i));
    }
    // With 10 entries in the head, index 300 leaves 290: chunk 1 + 290 / 256 = 2, slot 34.
    const qsizetype rest = i - inHead;
    return _chunks[1 + rest / kChunkSize]->slot(int(rest % kChunkSize));
}

DisciplineHistory::Chunk& DisciplineHistory::frontWithRoom() {
    // A chunk with no room before its first entry is full unless it is also
    // the back one (filled by append): the chunks between the two ends stay full.
    if (_chunks.isEmpty() || std::as_const(_chunks).first()->begin == 0) {
        auto* fresh = new Chunk;
        // Both bounds at the far end make an empty chunk with all its room in front; its first
        // entry goes to slot 255.
        fresh->begin = fresh->end = kChunkSize;
        _chunks.prepend(QSharedDataPointer<Chunk>(fresh));
    }
    return *_chunks.first();
}

DisciplineHistory::Chunk& DisciplineHistory::backWithRoom() {
    // The test reads through const access, so a full shared chunk is not copied just to learn that
    // it is full.
    if (_chunks.isEmpty() || std::as_const(_chunks).last()->end == kChunkSize)
        _chunks.append(QSharedDataPointer<Chunk>(new Chunk));
    return *_chunks.last();
}

void DisciplineHistory::prepend(const DisciplineLogEntry& entry) {
    Chunk& chunk = frontWithRoom();
    // The bound moves after construction: if the copy throws, the slot is still outside the live
    // range and is not destroyed.
    new (&chunk.slot(chunk.begin - 1)) DisciplineLogEntry(entry);
    --chunk.begin;
    ++_size;
}

void DisciplineHistory::prepend(DisciplineLogEntry&& entry) {
    Chunk& chunk = frontWithRoom();
    new (&chunk.slot(chunk.begin - 1)) DisciplineLogEntry(std::move(entry));
    --chunk.begin;
    ++_size;
}

void DisciplineHistory::prependAll(const DisciplineHistory& newer) {
    if (newer.isEmpty())
        return;
    if (isEmpty()) {
        *this = newer;
        return;
    }
    // Goes from the oldest to the newest, since each prepend lands in front: A, B before C is done
    // as B, then A.
    for (qsizetype i = newer.size() - 1; i >= 0; --i)
        prepend(newer.at(i));
}

void DisciplineHistory::append(const DisciplineLogEntry& entry) {
    Chunk& chunk = backWithRoom();
    new (&chunk.slot(chunk.end)) DisciplineLogEntry(entry);
    ++chunk.end;
    ++_size;
}

void DisciplineHistory::append(DisciplineLogEntry&& entry) {
    Chunk& chunk = backWithRoom();
    new (&chunk.slot(chunk.end)) DisciplineLogEntry(std::move(entry));
    ++chunk.end;
    ++_size;
}

void DisciplineHistory::reserve(qsizetype entries) {
    // One chunk more for a partly filled one at each end.
    if (entries > 0)
        _chunks.reserve(entries / kChunkSize + 2);
}

void DisciplineHistory::clear() {
    _chunks.clear();
    _size = 0;
}

QList<DisciplineLogEntry> DisciplineHistory::toList() const {
    QList<DisciplineLogEntry> list;
    list.reserve(_size);
    for (const QSharedDataPointer<Chunk>& chunk : _chunks)
        for (int at = chunk->begin; at < chunk->end; ++at)
            list.append(chunk->slot(at));
    return list;
}

bool operator==(const DisciplineHistory& a, const DisciplineHistory& b) {
    if (a._size != b._size)
        return false;
    if (a.isSharedWith(b))
        return true;
    // Copies of one value share most of their chunks: a chunk both hold at
    // the same place is equal without looking inside.
    const auto sameLayout = [&] {
        if (a._chunks.size() != b._chunks.size())
            return false;
        for (qsizetype c = 0; c < a._chunks.size(); ++c)
            if (a._chunks.at(c)->size() != b._chunks.at(c)->size())
                return false;
        return true;
    };
    if (sameLayout()) {
        for (qsizetype c = 0; c < a._chunks.size(); ++c) {
            const DisciplineHistory::Chunk& left = *a._chunks.at(c);
            const DisciplineHistory::Chunk& right = *b._chunks.at(c);
            if (&left == &right)
                continue;
            // Equal sizes do not mean equal slots: three entries may sit in 253–255 on one side
            // and 0–2 on the other, so each side counts from its own begin.
            for (int i = 0; i < left.size(); ++i)
                if (!(left.slot(left.begin + i) == right.slot(right.begin + i)))
                    return false;
        }
        return true;
    }
    // Equal histories may be split differently: three appended entries fill one chunk, while one
    // prepended and two appended take two.
    for (qsizetype i = 0; i < a._size; ++i)
        if (!(a.at(i) == b.at(i)))
            return false;
    return true;
}
