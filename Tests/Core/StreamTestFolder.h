// A fresh folder for file tests, removed with everything in it afterwards.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "Core/CString.h"

namespace streamtest {

class TestFolder {
public:
    explicit TestFolder(const std::string& name)
    {
        // Several test programs may run at once: the name holds a random part.
        std::random_device random;
        m_path = std::filesystem::temp_directory_path() /
                 ("qor-" + name + "-" + std::to_string(random()) + "-" + std::to_string(counter()++));
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~TestFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    // The folder with forward slashes and a trailing slash, as the framework writes folders.
    std::string folder() const { return m_path.generic_string() + "/"; }
    std::string file(const std::string& name) const { return folder() + name; }
    qor::CString path(const std::string& name) const { return qor::CString(file(name).c_str()); }

    void put(const std::string& name, const std::string& content) const
    {
        std::ofstream out(m_path / name, std::ios::binary);
        out << content;
    }
    std::string get(const std::string& name) const
    {
        std::ifstream in(m_path / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    static int& counter()
    {
        static int n = 0;
        return n;
    }
    std::filesystem::path m_path;
};

} // namespace streamtest
