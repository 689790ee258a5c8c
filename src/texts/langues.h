#pragma once

#include <QString>
#include <map>
#include <utility>
#include <vector>

namespace langues {

using TextTable = std::map<QString, QString>;

// The built-in text tables: exactly "fr" and "en", with the same keys.
const std::map<QString, TextTable>& LANG();

// The 20 French fallback texts, in their order; added only where a table lacks the key.
const std::vector<std::pair<QString, QString>>& default_dl_texts();

}  // namespace langues
