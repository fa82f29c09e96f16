// scriptapidoc OUTPUT: writes the script reference, one section per package with its public
// functions (results, arguments and note as the rows hold them, and under each the row's line of
// what it does) and its public constants with their values, in groups that each say what they
// are for. Made from the same rows as the package tables, so it cannot drift from them.
#include "EngineCore/HighLevel/AI/API/ScriptPackageRows.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One static table of every row: a row naming a package starts that package's rows.
struct Row {
    const char* package;
    bool isFunction;
    bool isPublic;
    const char* name;
    const char* results;
    const char* arguments;
    const char* note;
    unsigned type;
    float number;
    const char* text;
    bool hidden;
    const char* description;
};

#define DOC_IS_PUBLIC_Public true
#define DOC_IS_PUBLIC_Hidden false
#define DOC_IS_PUBLIC_Deprecated false
#define DOC_FUNCTION_ROW(group, name, body, results, arguments, note, hidden, description) \
    {nullptr, true, DOC_IS_PUBLIC_##group, name, results, arguments, note, 0, 0.0f, nullptr, hidden, description},
#define DOC_CONSTANT_ROW(group, name, type, number, text, hidden, description) \
    {nullptr, false, DOC_IS_PUBLIC_##group, name, nullptr, nullptr, nullptr, type, number, text, hidden, description},
#define DOC_PACKAGE(scriptName, LIST) \
    {#scriptName, false, false, nullptr, nullptr, nullptr, nullptr, 0, 0.0f, nullptr, false, nullptr}, \
    LIST(DOC_FUNCTION_ROW, DOC_CONSTANT_ROW)
constexpr Row kRows[] = {CORVANE_SCRIPT_PACKAGES(DOC_PACKAGE)};

constexpr bool Documented(const Row& row)
{
    return row.package == nullptr && row.isPublic && !row.hidden;
}

// Every function of the reference says what it does, and the first constant of each package's
// reference says what its group is for: a row added without its line does not build.
constexpr bool EveryDocumentedRowIsDescribed()
{
    bool firstConstant = false;
    for (const Row& row : kRows) {
        if (row.package != nullptr) {
            firstConstant = true;
            continue;
        }
        if (!Documented(row))
            continue;
        const bool described = row.description != nullptr && row.description[0] != '\0';
        if (row.isFunction && !described)
            return false;
        if (!row.isFunction && firstConstant && !described)
            return false;
        if (!row.isFunction)
            firstConstant = false;
    }
    return true;
}
static_assert(EveryDocumentedRowIsDescribed(),
              "a public function row, or the first public constant row of a package, has no description");

struct Package {
    std::string name;
    std::vector<const Row*> functions;
    std::vector<const Row*> constants;
};

std::vector<Package> CollectPackages()
{
    std::vector<Package> packages;
    for (const Row& row : kRows) {
        if (row.package != nullptr) {
            packages.push_back({row.package, {}, {}});
            continue;
        }
        if (!Documented(row) || packages.empty())
            continue;
        (row.isFunction ? packages.back().functions : packages.back().constants).push_back(&row);
    }
    return packages;
}

std::string Value(const Row& row)
{
    if (row.type == 2)
        return std::string("\"") + (row.text != nullptr ? row.text : "") + "\"";
    char text[48];
    std::snprintf(text, sizeof(text), "%.9g", static_cast<double>(row.number));
    return text;
}

// Markdown text of a note: table pipes and line ends would break its line.
std::string Plain(const char* text)
{
    std::string out;
    for (const char* c = text; c != nullptr && *c != '\0'; ++c)
        out += *c == '\n' || *c == '\r' ? ' ' : *c;
    return out;
}

std::string Document()
{
    const std::vector<Package> packages = CollectPackages();
    std::ostringstream out;
    out << "# Script API\n"
           "\n"
           "Generated from the engine's script package rows: do not edit. To renew it after changing the rows:\n"
           "`cmake --build build/release --target ScriptAPIDoc && cp build/release/docs/ScriptAPI.md docs/`.\n"
           "\n"
           "Packages:";
    const char* separator = " ";
    for (const Package& package : packages) {
        if (package.functions.empty() && package.constants.empty())
            continue;
        out << separator << "[" << package.name << "](#" << package.name << ")";
        separator = ", ";
    }
    out << ".\n";
    for (const Package& package : packages) {
        if (package.functions.empty() && package.constants.empty())
            continue;
        out << "\n## " << package.name << "\n";
        if (!package.functions.empty()) {
            out << "\n### Functions\n\n";
            for (const Row* row : package.functions) {
                out << "- `";
                if (*row->results != '\0')
                    out << row->results << " = ";
                out << package.name << "." << row->name << " ( " << row->arguments
                    << (*row->arguments != '\0' ? " )" : ")") << "`";
                if (row->note != nullptr && *row->note != '\0')
                    out << ": " << Plain(row->note);
                out << "\n  " << Plain(row->description) << "\n";
            }
        }
        if (!package.constants.empty()) {
            out << "\n### Constants\n";
            // A described constant starts a group: its line, then the group's constants.
            for (const Row* row : package.constants) {
                if (row->description != nullptr && *row->description != '\0')
                    out << "\n" << Plain(row->description) << ":\n\n";
                out << "- `" << package.name << "." << row->name << "` = " << Value(*row) << "\n";
            }
        }
    }
    return out.str();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: scriptapidoc OUTPUT\n";
        return 2;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << Document();
    out.close();
    if (!out) {
        std::cerr << "scriptapidoc: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
