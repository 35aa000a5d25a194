#pragma once

#include "core/utils/bounded_json.h"
#include "core/utils/json.h"
#include "core/utils/json_read.h"

#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

// Reading a stored value whose one long list (the statistics history, a
// conversation) would otherwise exist three times at once: as text, as a JSON
// tree and as records. Here each element of the list is handed out as soon as
// it is read and dropped after, so the tree of the whole list never exists:
// at 50,000 history entries that tree alone is over 30 MB.
//
// The limits, the key order and the errors are boundedjson::parse's: a syntax
// error or a passed limit throws JsonReadError, after the elements read
// before it were handed out. An exception thrown by `onElement` ends the
// reading and propagates.
namespace jsonstream {

using ElementSink = std::function<void(Json&& element)>;

// Parses UTF-8 text of a JSON object whose member `listKey` is a list: each
// element of that list goes to `onElement` in order, and the object is
// returned without the member. A `listKey` member that is not a list stays in
// the object as it is; the same key deeper down is an ordinary member. Text
// that is no object is returned as parsed, with nothing handed out.
inline Json parseObjectStreamingList(std::string_view utf8, const char* listKey, const ElementSink& onElement,
                                     const boundedjson::Limits& limits = {});

// The same over a stream of `totalBytes` of UTF-8 text, read as the parse
// goes, so that the text never exists whole either.
inline Json parseObjectStreamingList(std::istream& utf8, std::size_t totalBytes, const char* listKey,
                                     const ElementSink& onElement, const boundedjson::Limits& limits = {});

// Parses UTF-8 text of a JSON list, handing each element to `onElement`; true
// when the text was a list. Text that is valid JSON of another kind gives false.
inline bool parseListStreaming(std::string_view utf8, const ElementSink& onElement,
                               const boundedjson::Limits& limits = {});

// ---- How (kept in the header: only the readers of long lists include it)

namespace detail {

// Builds the value from the parser's events like boundedjson's builder, except
// inside the streamed list: there each element is built on its own and handed
// out when it is complete.
class StreamingBuilder {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    // `listKey` null: the top-level value itself is the streamed list.
    StreamingBuilder(const boundedjson::Limits& limits, const char* listKey, const ElementSink& sink)
        : _limits(limits), _listKey(listKey), _sink(sink) {}

    Json result;
    std::string failure;
    bool streamed = false;

    bool null() { return place(Json(nullptr)); }
    bool boolean(bool value) { return place(Json(value)); }
    bool number_integer(number_integer_t value) { return place(Json(value)); }
    bool number_unsigned(number_unsigned_t value) { return place(Json(value)); }
    bool number_float(number_float_t value, const string_t&) { return place(Json(value)); }
    bool string(string_t& value) { return place(Json(std::move(value))); }
    bool binary(binary_t& value) { return place(Json::binary(std::move(value))); }

    bool start_object(std::size_t) { return open(Json::object()); }
    bool key(string_t& key) {
        Frame& frame = _stack.back();
        if (++frame.keyCount > _limits.maxObjectKeys)
            return refuse("an object has too many keys");
        if (_listKey && _stack.size() == 1 && key == _listKey) {
            // Where it goes is known only once its kind is: a list is streamed.
            _pendingKey = std::move(key);
            return true;
        }
        auto& members = static_cast<Members&>(frame.value->get_ref<Json::object_t&>());
        // A repeated key's later value takes the first one's place, as in a
        // parse of the whole text.
        if (Json* repeated = memberNamed(frame, members, key)) {
            _pendingMember = repeated;
            return true;
        }
        members.emplace_back(std::move(key), Json());
        if (!frame.keys.empty())
            frame.keys.insert(members.back().first);
        _pendingMember = &members.back().second;
        return true;
    }
    bool end_object() { return close(); }

    bool start_array(std::size_t) {
        const bool isTheList = _listKey ? (_pendingKey && _stack.size() == 1) : _stack.empty();
        if (!isTheList)
            return open(Json::array());
        if (_stack.size() >= _limits.maxDepth)
            return refuse("the value is nested too deeply");
        _pendingKey.reset();
        streamed = true;
        _stack.push_back(Frame{nullptr, {}, 0, true});
        return true;
    }
    bool end_array() { return close(); }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
        if (failure.empty())
            failure = error.what();
        return false;
    }

private:
    using Members = Json::object_t::Container;

    struct Frame {
        Json* value;  // null for the streamed list
        std::unordered_set<std::string> keys;
        std::size_t keyCount = 0;
        bool streamedList = false;
    };

    // A record's few keys are compared one by one; the set of names, which
    // costs an allocation per key, is made only for an object with many, so
    // that a hostile one cannot make the reading quadratic.
    static constexpr std::size_t kKeysComparedInTurn = 32;
    static Json* memberNamed(Frame& frame, Members& members, const string_t& key) {
        if (frame.keys.empty() && members.size() >= kKeysComparedInTurn)
            for (const auto& member : members)
                frame.keys.insert(member.first);
        if (!frame.keys.empty() && !frame.keys.contains(key))
            return nullptr;
        for (auto& member : members)
            if (member.first == key)
                return &member.second;
        return nullptr;
    }

    bool refuse(const char* why) {
        failure = why;
        return false;
    }

    Json* put(Json&& value) {
        if (_stack.empty()) {
            result = std::move(value);
            return &result;
        }
        Frame& top = _stack.back();
        if (top.streamedList) {
            _element = std::move(value);
            return &_element;
        }
        if (top.value->is_array()) {
            auto& elements = top.value->get_ref<Json::array_t&>();
            elements.push_back(std::move(value));
            return &elements.back();
        }
        if (_pendingKey) {
            // The list's key with a value of another kind: an ordinary member after all.
            auto& members = static_cast<Members&>(top.value->get_ref<Json::object_t&>());
            std::string key = *std::move(_pendingKey);
            _pendingKey.reset();
            for (auto& member : members) {
                if (member.first == key) {
                    member.second = std::move(value);
                    return &member.second;
                }
            }
            members.emplace_back(std::move(key), std::move(value));
            return &members.back().second;
        }
        *_pendingMember = std::move(value);
        return _pendingMember;
    }

    void handOut() {
        Json element = std::move(_element);
        _element = Json();
        _sink(std::move(element));
    }

    bool place(Json&& value) {
        put(std::move(value));
        if (!_stack.empty() && _stack.back().streamedList)
            handOut();
        return true;
    }

    bool open(Json&& container) {
        if (_stack.size() >= _limits.maxDepth)
            return refuse("the value is nested too deeply");
        Json* placed = put(std::move(container));
        // An object's members are a vector of pairs whose keys are const, so
        // each growth copies every key: room for a record's usual number of
        // keys saves most of those copies. The trees built here live only
        // until their element has been read into its record.
        if (placed && placed->is_object())
            static_cast<Members&>(placed->get_ref<Json::object_t&>()).reserve(kKeysComparedInTurn);
        _stack.push_back(Frame{placed, {}, 0, false});
        return true;
    }

    bool close() {
        const bool wasTheList = _stack.back().streamedList;
        _stack.pop_back();
        if (!wasTheList && !_stack.empty() && _stack.back().streamedList)
            handOut();
        return true;
    }

    const boundedjson::Limits& _limits;
    const char* _listKey;
    const ElementSink& _sink;
    std::vector<Frame> _stack;
    Json* _pendingMember = nullptr;
    std::optional<std::string> _pendingKey;
    Json _element;
};

inline void run(StreamingBuilder& builder, std::string_view utf8, const boundedjson::Limits& limits) {
    if (utf8.size() > limits.maxBytes)
        throw JsonReadError("the text is too long");
    bool complete = false;
    try {
        complete = Json::sax_parse(utf8.begin(), utf8.end(), &builder);
    } catch (const Json::exception& error) {
        throw JsonReadError(error.what());
    }
    if (!complete)
        throw JsonReadError(builder.failure.empty() ? std::string("not JSON") : builder.failure);
}

inline void run(StreamingBuilder& builder, std::istream& utf8, std::size_t totalBytes,
                const boundedjson::Limits& limits) {
    if (totalBytes > limits.maxBytes)
        throw JsonReadError("the text is too long");
    bool complete = false;
    try {
        complete = Json::sax_parse(utf8, &builder);
    } catch (const Json::exception& error) {
        throw JsonReadError(error.what());
    }
    if (!complete)
        throw JsonReadError(builder.failure.empty() ? std::string("not JSON") : builder.failure);
}

}  // namespace detail

inline Json parseObjectStreamingList(std::istream& utf8, std::size_t totalBytes, const char* listKey,
                                     const ElementSink& onElement, const boundedjson::Limits& limits) {
    detail::StreamingBuilder builder(limits, listKey, onElement);
    detail::run(builder, utf8, totalBytes, limits);
    return std::move(builder.result);
}

inline Json parseObjectStreamingList(std::string_view utf8, const char* listKey, const ElementSink& onElement,
                                     const boundedjson::Limits& limits) {
    detail::StreamingBuilder builder(limits, listKey, onElement);
    detail::run(builder, utf8, limits);
    return std::move(builder.result);
}

inline bool parseListStreaming(std::string_view utf8, const ElementSink& onElement, const boundedjson::Limits& limits) {
    detail::StreamingBuilder builder(limits, nullptr, onElement);
    detail::run(builder, utf8, limits);
    return builder.streamed;
}

}  // namespace jsonstream
