#pragma once

// What the tests of the program's messages look for: English that slipped
// into a Russian text.

#include <string>
#include <string_view>
#include <vector>

namespace testenv {

// Words in Latin letters with a small letter among them: an English text
// that slipped through. Abbreviations (XML, JPEG) are the user's words too.
inline std::vector<std::string> EnglishWords(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    bool small = false;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const char c = i < text.size() ? text[i] : ' ';
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            word += c;
            small = small || (c >= 'a' && c <= 'z');
            continue;
        }
        if (small)
            words.push_back(word);
        word.clear();
        small = false;
    }
    return words;
}

// English words of a message outside quotes and outside the brackets listed
// in `brackets` as opening and closing pairs ("()", "()<>"): what stands in
// them may be a file's own names.
inline std::vector<std::string> EnglishOutside(std::string_view text,
                                               std::string_view brackets = "()") {
    auto listed = [&](char c, std::size_t side) {
        for (std::size_t i = side; i < brackets.size(); i += 2)
            if (brackets[i] == c)
                return true;
        return false;
    };
    std::string outside;
    int depth = 0;
    bool quoted = false;
    for (char c : text) {
        if (c == '"' && depth == 0)
            quoted = !quoted;
        else if (listed(c, 0) && !quoted)
            ++depth;
        else if (listed(c, 1) && !quoted && depth > 0)
            --depth;
        else if (depth == 0 && !quoted)
            outside += c;
    }
    return EnglishWords(outside);
}

}  // namespace testenv
