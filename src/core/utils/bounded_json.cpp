#include "core/utils/bounded_json.h"

#include "core/utils/json_read.h"

#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace boundedjson {

namespace {

// Builds the value from the parser's events. Objects are filled through their
// underlying vector, with a hash set per open object to spot a repeated key,
// so a wide object costs no more per key than a narrow one.
class Builder {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    explicit Builder(const Limits& limits) : _limits(limits) {}

    Json result;
    std::string failure;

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
        auto& members = static_cast<Members&>(frame.value->get_ref<Json::object_t&>());
        if (frame.keys.insert(key).second) {
            members.emplace_back(std::move(key), Json());
            _pendingMember = &members.back().second;
        } else {
            // Rare: a repeated key overwrites in place, like the general parser.
            for (auto& member : members)
                if (member.first == key)
                    _pendingMember = &member.second;
        }
        return true;
    }
    bool end_object() { return close(); }

    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_array() { return close(); }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
        if (failure.empty())
            failure = error.what();
        return false;
    }

private:
    using Members = Json::object_t::Container;

    struct Frame {
        Json* value;
        std::unordered_set<std::string> keys;
        std::size_t keyCount = 0;
    };

    bool refuse(const char* why) {
        failure = why;
        return false;
    }

    // Where the next value goes: the top level, the open list, or the member
    // whose key came last. Returns the placed value.
    Json* put(Json&& value) {
        if (_stack.empty()) {
            result = std::move(value);
            return &result;
        }
        Json* parent = _stack.back().value;
        if (parent->is_array()) {
            auto& elements = parent->get_ref<Json::array_t&>();
            elements.push_back(std::move(value));
            return &elements.back();
        }
        *_pendingMember = std::move(value);
        return _pendingMember;
    }

    bool place(Json&& value) {
        put(std::move(value));
        return true;
    }

    bool open(Json&& container) {
        if (_stack.size() >= _limits.maxDepth)
            return refuse("the value is nested too deeply");
        // The pointer stays valid: nothing is added to the parent while this is open.
        _stack.push_back(Frame{put(std::move(container)), {}, 0});
        return true;
    }

    bool close() {
        _stack.pop_back();
        return true;
    }

    const Limits& _limits;
    std::vector<Frame> _stack;
    Json* _pendingMember = nullptr;
};

}  // namespace

Json parse(std::string_view utf8, const Limits& limits) {
    if (utf8.size() > limits.maxBytes)
        throw JsonReadError("the text is too long");
    Builder builder(limits);
    bool complete = false;
    try {
        complete = Json::sax_parse(utf8.begin(), utf8.end(), &builder);
    } catch (const Json::exception& error) {
        throw JsonReadError(error.what());
    }
    if (!complete)
        throw JsonReadError(builder.failure.empty() ? std::string("not JSON") : builder.failure);
    return std::move(builder.result);
}

}  // namespace boundedjson
