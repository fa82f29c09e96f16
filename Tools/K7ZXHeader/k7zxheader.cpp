// k7zxheader TEMPLATE OUTPUT: writes the plug-in SDK header. The template holds the interface
// types; the identifiers of the native API and the constant records come from the engine's
// row tables, so the header and the engine cannot drift apart.
#include "EngineCore/HighLevel/AI/API/NativeAPIRows.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageRows.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct NativeRow {
    const char* package;
    const char* name;
    std::uint32_t id;
    std::uint32_t slot;
};

struct ConstantRow {
    std::string package;
    std::string name;
    // 1 marks a numeric constant; Record turns any other type into nil and does not look at its
    // number.
    unsigned type;
    float number;
    bool isPublic;
};

struct ObjectRow {
    const char* package;
    const char* className;
};

#define K7ZX_NATIVE_ROW(package, name, id, slot, script, results, flags) {#package, #name, id, slot},
// The closing null row ends the loops over the table and keeps the array from being empty when the
// engine lists no functions.
const NativeRow kNativeRows[] = {CORVANE_NATIVE_API_ROWS(K7ZX_NATIVE_ROW){nullptr, nullptr, 0, 0}};

#define K7ZX_OBJECT_ROW(package, className) {#package, #className},
const ObjectRow kObjectRows[] = {CORVANE_NATIVE_CONSTANT_OBJECTS(K7ZX_OBJECT_ROW){nullptr, nullptr}};

// The constants as one static table: a row naming a package starts that package's constants.
// A table, not a function of push_backs, keeps this unit quick to compile.
struct ConstantTableRow {
    // Null marks the row of a constant, which belongs to the last package named above it.
    const char* package;
    const char* name;
    unsigned type;
    float number;
    bool isPublic;
};

#define K7ZX_IGNORE_FUNCTION(...)
// The row's group is pasted onto K7ZX_IS_PUBLIC_, so a new group without a macro here stops the
// build instead of being published or hidden unnoticed.
#define K7ZX_IS_PUBLIC_Public true
#define K7ZX_IS_PUBLIC_Hidden false
#define K7ZX_IS_PUBLIC_Deprecated false
#define K7ZX_CONSTANT_ROW(group, name, type, number, text, hidden, description) {nullptr, name, type, number, K7ZX_IS_PUBLIC_##group},
// No comma follows LIST, as each constant row brings its own; function rows expand to nothing.
#define K7ZX_PACKAGE_CONSTANTS(scriptName, LIST) {#scriptName, nullptr, 0, 0.0f, false}, LIST(K7ZX_IGNORE_FUNCTION, K7ZX_CONSTANT_ROW)
const ConstantTableRow kConstantTable[] = {CORVANE_SCRIPT_PACKAGES(K7ZX_PACKAGE_CONSTANTS)};

// Gives each constant its package by remembering the last package row: the rows A, x, y, B, z
// become A x, A y and B z.
std::vector<ConstantRow> CollectConstants()
{
    std::vector<ConstantRow> rows;
    const char* package = "";
    for (const ConstantTableRow& row : kConstantTable) {
        if (row.package != nullptr)
            package = row.package;
        else
            rows.push_back({package, row.name, row.type, row.number, row.isPublic});
    }
    return rows;
}

std::string Record(const ConstantRow& row)
{
    if (row.type != 1)
        return "AIVariable::Nil()";
    char text[48];
    // Nine significant digits are enough to bring a float back unchanged: 0.1f is written as
    // 0.100000001f, 1 as 1.0f, and 1e10 as 1e+10f with no point added.
    std::snprintf(text, sizeof(text), "%.9g", static_cast<double>(row.number));
    std::string number = text;
    // A float literal needs a point or an exponent before its suffix.
    if (number.find_first_of(".e") == std::string::npos)
        number += ".0";
    return "AIVariable::Number(" + number + "f)";
}

// Returns a row of the static table, or null when the package has no object and its constants are
// written as single records.
const ObjectRow* FindObject(const std::string& package)
{
    for (const ObjectRow* object = kObjectRows; object->package != nullptr; ++object)
        if (package == object->package)
            return object;
    return nullptr;
}

std::string Constants()
{
    const std::vector<ConstantRow> rows = CollectConstants();
    std::ostringstream out;
    out << "    // The script API's numeric constants as records: one object for each package with many,\n"
           "    // single records for the others.\n";
    for (const ObjectRow* object = kObjectRows; object->package != nullptr; ++object) {
        // The pointers stay good because rows is not changed after it is collected. The member
        // declarations and the initialisers below both follow the order of this list, which is
        // what puts each value under its own name.
        std::vector<const ConstantRow*> members;
        for (const ConstantRow& row : rows)
            if (row.isPublic && row.package == object->package)
                members.push_back(&row);
        // An empty struct still has a size of at least 1, so the size assertion written below
        // would fail for a package without public constants.
        if (members.empty())
            continue;
        out << "    struct " << object->className << " {\n";
        for (const ConstantRow* row : members)
            out << "        AIVariable " << row->name << ";\n";
        out << "    };\n";
        out << "    static_assert(sizeof(" << object->className << ") == " << members.size()
            << " * sizeof(AIVariable), \"" << object->className << " is an array of records\");\n";
        out << "    static constexpr " << object->className << " " << object->package << " = {\n";
        for (const ConstantRow* row : members)
            out << "        " << Record(*row) << ",\n";
        out << "    };\n";
    }
    // The packages without an object: constant x of package A becomes A_x. Those with one were
    // written above, so no constant comes out twice.
    for (const ConstantRow& row : rows)
        if (row.isPublic && FindObject(row.package) == nullptr)
            out << "    static constexpr AIVariable " << row.package << "_" << row.name << " = " << Record(row) << ";\n";
    out << "    // The interface's nil value.\n";
    out << "    static constexpr AIVariable kNil = AIVariable::Nil();\n";
    return out.str();
}

std::string Identifiers()
{
    std::ostringstream out;
    std::uint32_t count = 0;
    for (const NativeRow* row = kNativeRows; row->package != nullptr; ++row) {
        char id[16];
        std::snprintf(id, sizeof(id), "0x%08x", row->id);
        out << "inline constexpr NativeAPIFunctionID " << row->package << "_" << row->name << " = " << id << ";\n";
        ++count;
    }
    out << "\ninline constexpr std::uint32_t kFunctionCount = " << count << ";\n";
    out << "\n// Every function in slot order.\n";
    // C++ has no arrays of length zero, so an empty list still gets one filler row. kFunctionCount
    // stays 0 then, and is what tells how many entries count.
    out << "inline constexpr FunctionEntry kFunctions[" << (count > 0 ? count : 1) << "] = {\n";
    // The rows are copied in table order and not sorted here, so the slot order promised above
    // rests on the order of the engine's table.
    for (const NativeRow* row = kNativeRows; row->package != nullptr; ++row) {
        char id[16];
        std::snprintf(id, sizeof(id), "0x%08x", row->id);
        out << "    {" << id << ", " << row->slot << ", \"" << row->package << "\", \"" << row->name << "\"},\n";
    }
    if (count == 0)
        out << "    {0, 0, \"\", \"\"},\n";
    out << "};\n";
    return out.str();
}

// Replaces the first occurrence only, and leaves text as it was when the marker is missing.
bool Replace(std::string& text, const std::string& marker, const std::string& content)
{
    const std::size_t at = text.find(marker);
    if (at == std::string::npos)
        return false;
    text.replace(at, marker.size(), content);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: k7zxheader TEMPLATE OUTPUT\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string text = buffer.str();
    // The markers include their line end and the template is read in binary, so one with CRLF line
    // ends does not match. The output is opened only after both replacements succeed, which leaves
    // an existing header untouched on failure.
    if (!in || !Replace(text, "// @K7ZX_CONSTANTS@\n", Constants()) ||
        !Replace(text, "// @K7ZX_NATIVE_API_IDS@\n", Identifiers())) {
        std::cerr << "k7zxheader: cannot read " << argv[1] << " or a marker is missing\n";
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << text;
    return out ? 0 : 1;
}
