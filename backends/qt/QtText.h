// The layer's UTF-8 texts to and from Qt's strings.
#pragma once

#include <QString>
#include <string>
#include <string_view>

inline QString FromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }
inline std::string ToUtf8(const QString& text) { return text.toUtf8().toStdString(); }
