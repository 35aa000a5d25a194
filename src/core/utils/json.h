#pragma once

#include <QString>

#include <nlohmann/json.hpp>

// Every JSON form of the system keeps its keys in the order they are written.
using Json = nlohmann::ordered_json;

inline Json toJsonText(const QString& text) { return Json(text.toStdString()); }
inline QString fromJsonText(const std::string& text) { return QString::fromStdString(text); }

// Parses text into JSON; a syntax error throws JsonReadError (see json_read.h).
Json parseJson(const QString& text);
// Compact JSON text of a value, with invalid UTF-8 replaced rather than thrown on.
QString dumpJson(const Json& value);
