// Export names and instance paths: before a walk writes any record, every element of the export copy
// gets an export name and, by the export mode, a slash path (/box1/ball1), a dot path (root.box1.ball1
// for Flash 8, _elements.ball1 for Flash 9) and the list of path components. A sprite's variable
// feature gives its own name; those names are reserved before any name is generated.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CObject;
class CSwfExport;
class CScriptContext;

// The checked variable name of a sprite's variable feature, or "" (a rejected name is reported once
// per export: "'%s' is not an acceptable variable name for element '%s'" or "'%s' is reserved and
// cannot be used as a variable name for element '%s'").
const std::string& CheckElementVariableName(CSwfExport& ex, CObject* element);
// Assigns and registers the element's export name.
const std::string& AssignExportName(CSwfExport& ex, CObject* element);
// The name made unique among the export's names: kept when free, else its trailing digits are
// replaced by 1, 2 ... until it is.
std::string EnsureUniqueExportName(const CSwfExport& ex, const std::string& name);
// Registers the variable names of every element below the root, so that no generated name takes one.
void ReserveVariableNames(CSwfExport& ex, CObject* root);

// The instance-paths operation of plain objects and of containers (the rows' defaults).
void AssignInstancePathsObject(CSwfExport& ex, CObject* unit, const std::vector<std::string>& parent, bool isRoot,
                               uint32_t mode);
void AssignInstancePathsContainer(CSwfExport& ex, CObject* unit, const std::vector<std::string>& parent,
                                  bool isRoot, uint32_t mode);
// The instance-paths operation of an element built of parts held in its properties (a scroll bar's
// track, slider and arrows): the container's, then each part below the element's own components.
void AssignInstancePathsWithParts(CSwfExport& ex, CObject* unit, const std::vector<std::string>& parent,
                                  bool isRoot, uint32_t mode);
// Names and paths for the whole export copy: variable names first, then the root and everything
// below it.
void AssignExportPaths(CSwfExport& ex, CObject* root, uint32_t mode);
