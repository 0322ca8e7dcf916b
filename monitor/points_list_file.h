// Points-list files: the monitor table's columns and points as XML.
#pragma once

#include <cstddef>
#include <string>

// The caption in lower case with every blank replaced by "_": the attribute
// names of a point ("Instance Number" gives "instance_number").
std::string MakeXmlAttributeName(const std::string& sCaption);

// Files above this size are not parsed.
constexpr size_t kPointsListMaxBytes = 16 * 1024 * 1024;
// Elements nested deeper than this are not parsed: the parser recurses per level.
constexpr int kPointsListMaxDepth = 256;

// The deepest element nesting TinyXML 2.6.2 reaches when it parses the text in
// single-octet mode (up to the first NUL), found without recursion; never less.
int XmlNestingDepth(const std::string& sText);
