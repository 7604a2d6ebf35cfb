#pragma once

// What the program wrote, read back as the tests compare it: the texts and
// entities of an exported DXF file, the streams of a saved document.

#include <gtest/gtest.h>

#include <QAction>

#include <algorithm>
#include <cmath>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/MainFrame.h"
#include "document/DocStorage.h"
#include "platform/Cp1251.h"
#include "platform/FileIO.h"
#include "platform/Numbers.h"
#include "tests/document/DocumentFiles.h"
#include "tests/support/ScriptedDialogs.h"

namespace savedfiles {

// One entity of a DXF file's ENTITIES section: its kind, every group that
// follows it (code and value, in file order), its text (a TEXT's) and its
// coordinates by group code (10, 20, 30: the point or first end; 11, 21,
// 31: the second end).
struct DxfEntity {
    std::string kind;
    std::string text;
    std::map<int, double> at;
    std::vector<std::pair<int, std::string>> groups;
};

// The one reader of the ENTITIES section the other views of a DXF file
// are built on.
inline std::vector<DxfEntity> ReadDxfEntities(const std::string& path) {
    std::string bytes;
    EXPECT_TRUE(platform::ReadFileBytes(path, bytes)) << path;
    std::istringstream in(platform::Cp1251ToUtf8(bytes));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    std::vector<DxfEntity> out;
    bool entities = false;
    for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
        const std::size_t start = lines[i].find_first_not_of(' ');
        const std::string code = start == std::string::npos ? "" : lines[i].substr(start);
        const std::string& value = lines[i + 1];
        if (code == "2" && value == "ENTITIES")
            entities = true;
        if (!entities)
            continue;
        if (code == "0") {
            if (value == "ENDSEC" || value == "EOF")
                break;
            out.push_back({value, {}, {}, {}});
            continue;
        }
        if (out.empty())
            continue;
        int group = 0;
        for (char c : code)
            group = group * 10 + (c - '0');
        out.back().groups.emplace_back(group, value);
        if (group == 1) {
            out.back().text = value;
            continue;
        }
        double v = 0;
        if (group >= 10 && group < 40 && platform::ParseDoublePrefix(value, v))
            out.back().at[group] = v;
    }
    return out;
}

// The texts and the count of each entity of a DXF file.
struct DxfContent {
    std::multiset<std::string> texts;
    std::map<std::string, int> entities;
    bool operator==(const DxfContent& o) const {
        return texts == o.texts && entities == o.entities;
    }
};

inline DxfContent ReadDxf(const std::string& path) {
    DxfContent out;
    for (const DxfEntity& e : ReadDxfEntities(path)) {
        ++out.entities[e.kind];
        if (e.kind == "TEXT")
            for (const auto& [code, value] : e.groups)
                if (code == 1)
                    out.texts.insert(value);
    }
    return out;
}

// The shown Plan through "Экспорт в DXF", the file dialog answered with
// `path`; what the file holds.
inline DxfContent ExportDxf(CMainFrame& frame, const std::string& path) {
    testenv::ScriptedFileDialogs dialogs;
    dialogs.answers = {path};
    frame.Action(32788)->trigger();
    return ReadDxf(path);
}

// Every entity of `expected` has its own in `got`, of the same kind and
// text, whose coordinates all lie within `tolerance` of its; none is left
// over.
inline void ExpectSameEntities(const std::vector<DxfEntity>& expected,
                               const std::vector<DxfEntity>& got, double tolerance) {
    EXPECT_EQ(got.size(), expected.size());
    std::vector<bool> taken(got.size(), false);
    auto describe = [](const DxfEntity& e) {
        std::string out = e.kind + (e.text.empty() ? "" : " \"" + e.text + "\"");
        for (const auto& [code, v] : e.at)
            out += " " + std::to_string(code) + "=" + std::to_string(v);
        return out;
    };
    for (const DxfEntity& e : expected) {
        bool found = false;
        for (std::size_t j = 0; j < got.size() && !found; ++j) {
            const DxfEntity& g = got[j];
            if (taken[j] || g.kind != e.kind || g.text != e.text || g.at.size() != e.at.size())
                continue;
            bool near = true;
            for (const auto& [code, v] : e.at) {
                const auto it = g.at.find(code);
                near = near && it != g.at.end() && std::abs(it->second - v) <= tolerance;
            }
            if (near)
                taken[j] = found = true;
        }
        EXPECT_TRUE(found) << "no entity like " << describe(e);
    }
    for (std::size_t j = 0; j < got.size(); ++j)
        EXPECT_TRUE(taken[j]) << "left over: " << describe(got[j]);
}

// A place in metres, as a DXF file or the Plan gives it.
struct Place {
    double x = 0, y = 0, z = 0;
    bool operator==(const Place&) const = default;
};
inline void PrintTo(const Place& p, std::ostream* os) {
    *os << "(" << p.x << ", " << p.y << ", " << p.z << ")";
}
// The TEXT entities of a DXF file: label -> where they stand, in file order.
inline std::map<std::string, std::vector<Place>> DxfLabels(const std::string& path) {
    std::map<std::string, std::vector<Place>> out;
    for (const DxfEntity& e : ReadDxfEntities(path)) {
        if (e.kind != "TEXT")
            continue;
        const auto coordinate = [&e](int code) {
            const auto it = e.at.find(code);
            return it == e.at.end() ? 0.0 : it->second;
        };
        out[e.text].push_back({coordinate(10), coordinate(20), coordinate(30)});
    }
    return out;
}

// The same labels at the same places, but for the last digit written (a
// reopened document computes its points again).
inline void ExpectSamePlaces(const std::map<std::string, std::vector<Place>>& got,
                             const std::map<std::string, std::vector<Place>>& expected) {
    EXPECT_EQ(got.size(), expected.size());
    for (const auto& [label, places] : expected) {
        SCOPED_TRACE(label);
        ASSERT_EQ(got.count(label), 1u);
        ASSERT_EQ(got.at(label).size(), places.size());
        for (std::size_t i = 0; i < places.size(); ++i) {
            EXPECT_NEAR(got.at(label)[i].x, places[i].x, 2e-6);
            EXPECT_NEAR(got.at(label)[i].y, places[i].y, 2e-6);
            EXPECT_NEAR(got.at(label)[i].z, places[i].z, 2e-6);
        }
    }
}

inline std::string Describe(const DxfContent& dxf) {
    std::string out;
    for (const auto& [name, n] : dxf.entities)
        out += name + " " + std::to_string(n) + "; ";
    for (const std::string& t : dxf.texts)
        out += "\"" + t + "\" ";
    return out;
}

using docfiles::Streams;

// A compound file of exactly these streams: a document as a damaged copy or
// another program leaves it.
inline void WriteStreams(const std::string& path,
                         const std::map<std::string, std::string>& streams) {
    DocStorage storage;
    storage.CreateStorage(path);
    for (const auto& [name, bytes] : streams)
        storage.WriteStringStream(bytes, name);
    storage.Commit();
}

// Two saved documents' streams agree, byte for byte.
inline void ExpectSameStreams(const std::map<std::string, std::string>& expected,
                              const std::map<std::string, std::string>& got) {
    EXPECT_EQ(got.size(), expected.size());
    for (const auto& [name, bytes] : expected) {
        SCOPED_TRACE(name);
        ASSERT_EQ(got.count(name), 1u);
        EXPECT_TRUE(got.at(name) == bytes) << "stream differs: " << name;
    }
}

// The text of the first element `name` at or after `from` in the XML text
// of a stream; empty when there is none.
inline std::string ElementText(const std::string& text, const std::string& name,
                               std::size_t from = 0) {
    const std::string open = "<" + name + ">", close = "</" + name + ">";
    const std::size_t at = text.find(open, from);
    if (at == std::string::npos)
        return {};
    const std::size_t begin = at + open.size();
    const std::size_t stop = text.find(close, begin);
    return stop == std::string::npos ? std::string() : text.substr(begin, stop - begin);
}

// One unit of the sixth significant digit of `v`: the step between the
// numbers the document and the DXF export write (six significant digits).
inline double SixthDigitUnit(double v) {
    if (v == 0 || !std::isfinite(v))
        return 0;
    return std::pow(10.0, std::floor(std::log10(std::abs(v))) - 5);
}

// Two numbers read back from files written with six significant digits,
// from values that agree but for rounding noise (a reopened document computes
// its points again): a value on a rounding boundary may be written one way
// by one build and the other way by another, so they are at most one unit
// of the sixth digit apart (of the larger one; a hair more for the binary
// fractions and for noise about zero), and never more.
//
// A coordinate is written to the precision of its point: `scale` is the
// largest coordinate of that point. A height kept at zero beside a point
// metres away is computed again with the noise of metres, which differs
// from one build's floating point to another's (0 in one, 1.5e-9 in the
// other); the file keeps that point to the sixth digit of its metres only.
inline bool WrittenAlike(double a, double b, double scale) {
    const double unit = SixthDigitUnit(std::max({std::abs(a), std::abs(b), std::abs(scale)}));
    return std::abs(a - b) <= unit * (1 + 1e-6) + 1e-12;
}
inline bool WrittenAlike(double a, double b) {
    return WrittenAlike(a, b, 0);
}

// How often `what` occurs in `text`.
inline int Occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

}  // namespace savedfiles
