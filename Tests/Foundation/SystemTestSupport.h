#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder
{
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "corvane-system-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~TempFolder() { std::filesystem::remove_all(path); }

    std::string operator/(const std::string& name) const { return path + "/" + name; }
    const std::string& Path() const { return path; }

private:
    std::string path;
};

inline void Touch(const std::string& path, const std::string& content = "")
{
    std::ofstream(path) << content;
}

// Sets or unsets environment variables for one test and restores them afterwards.
class EnvironmentGuard
{
public:
    ~EnvironmentGuard()
    {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it)
        {
            if (it->second)
            {
                setenv(it->first.c_str(), it->second->c_str(), 1);
            }
            else
            {
                unsetenv(it->first.c_str());
            }
        }
    }

    // A null value unsets the variable.
    void Set(const char* name, const char* value)
    {
        const char* previous = getenv(name);
        saved.emplace_back(name, previous ? std::optional<std::string>(previous) : std::nullopt);
        if (value != nullptr)
        {
            setenv(name, value, 1);
        }
        else
        {
            unsetenv(name);
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};
