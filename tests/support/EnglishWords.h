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

}  // namespace testenv
