#pragma once

// The rows of a CSV text as their cells, read as a spreadsheet or pandas
// reads them: a quoted cell may hold commas, doubled quotes and line ends;
// outside quotes a line feed or a carriage return ends the row ("\r\n" one
// row end). An unterminated quote is left open to the end of the text, so
// that `open` tells of it.

#include <string>
#include <vector>

struct CsvRows {
    std::vector<std::vector<std::string>> rows;
    bool open = false;
};

inline CsvRows csvRows(const std::string& text) {
    CsvRows res;
    std::vector<std::string> row(1);
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                row.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                row.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row.emplace_back();
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            res.rows.push_back(row);
            row.assign(1, "");
        } else {
            row.back() += c;
        }
    }
    if (row.size() > 1 || !row.front().empty()) res.rows.push_back(row);
    res.open = quoted;
    return res;
}
