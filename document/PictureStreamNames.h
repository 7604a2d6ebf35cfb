#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

class BmpRect;

// Pictures are stored one stream each, named by their stream name. Two
// different pictures can carry the same name (two files of one name and
// time from different folders) and the second would then be lost, or read
// back as the first. Before a file is written, every picture after the first
// of a name gets a name of its own unless it holds the same bytes as a
// picture before it, whose exact name it then takes to share its stream. Earlier
// pictures of the list keep their names. Names are compared as the compound
// file compares them (ignoring case). Streams the file keeps besides
// (`kept`, name -> bytes) hold their names as pictures before the first.
void MakeStreamNamesDistinct(
    const std::vector<BmpRect*>& pictures,
    const std::map<std::string, std::shared_ptr<const std::string>>& kept = {});
