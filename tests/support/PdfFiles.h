#pragma once

// A printed PDF file as poppler-utils read it: pdfinfo's fields and
// pdftotext's text.

#include <cstdio>
#include <string>

namespace testenv {

// What a command writes to its standard output.
inline std::string CommandOutput(const std::string& command) {
    std::string text;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return text;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        text.append(buffer, n);
    ::pclose(pipe);
    return text;
}

// The value of one of pdfinfo's lines ("Pages", "Page size"); empty when the
// file is no PDF or has no such field.
inline std::string PdfInfo(const std::string& pdf, const std::string& field) {
    const std::string text = CommandOutput("pdfinfo '" + pdf + "' 2>/dev/null");
    const std::size_t at = text.find("\n" + field + ":") + 1;
    if (at == 0 && text.rfind(field + ":", 0) != 0)
        return {};
    const std::size_t begin = text.find_first_not_of(' ', at + field.size() + 1);
    return text.substr(begin, text.find('\n', begin) - begin);
}

inline int PdfPages(const std::string& pdf) {
    const std::string pages = PdfInfo(pdf, "Pages");
    return pages.empty() ? 0 : std::stoi(pages);
}

// The text of one page (1 is the first), as pdftotext reads it.
inline std::string PdfPageText(const std::string& pdf, int page) {
    const std::string n = std::to_string(page);
    return CommandOutput("pdftotext -f " + n + " -l " + n + " '" + pdf + "' - 2>/dev/null");
}

}  // namespace testenv
