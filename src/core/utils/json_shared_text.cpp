#include "core/utils/json_shared_text.h"

#include "core/utils/json_read.h"

#include <string>
#include <unordered_map>

namespace jsonread {

namespace {

// One memory per thread, so readers on background threads need no lock; the
// texts are implicitly shared, so a record read here may go to any thread.
QString pooledText(const std::string& utf8) {
    if (utf8.size() > kSharedTextMaxBytes)
        return QString::fromStdString(utf8);
    thread_local std::unordered_map<std::string, QString> pool;
    if (const auto found = pool.find(utf8); found != pool.end())
        return found->second;
    if (pool.size() >= kSharedTextPoolSize)
        pool.clear();
    return pool.emplace(utf8, QString::fromStdString(utf8)).first->second;
}

}  // namespace

QString sharedText(const Json& object, const char* key, const QString& fallback) {
    return optionalSharedText(object, key).value_or(fallback);
}

std::optional<QString> optionalSharedText(const Json& object, const char* key) {
    const Json* value = find(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        throw JsonReadError(std::string("'") + key + "' is not text");
    return pooledText(value->get_ref<const std::string&>());
}

}  // namespace jsonread
