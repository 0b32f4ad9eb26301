// A scratch directory for one test, removed with everything in it.
#pragma once
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// Gives each test a directory of its own under the system's temporary path, with the suite, the
// test name and the process id in its name, so test processes running at once don't share one. An
// object must be created while a test is running, since current_test_info() is null otherwise.
class TestDir {
public:
    TestDir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_path = std::filesystem::temp_directory_path() /
                 ("nandprog_" + std::string(info->test_suite_name()) + "_" + info->name() + "_" +
                  std::to_string(static_cast<long>(::getpid())));
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~TestDir() {
        // With an error_code a failed removal is ignored; an exception leaving the destructor
        // would end the whole test process.
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    std::string operator/(const std::string& name) const { return (m_path / name).string(); }
    std::string str() const { return m_path.string(); }

private:
    std::filesystem::path m_path;
};

inline void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream f(path, std::ios::binary);
    f << content;
}

inline std::vector<uint8_t> ReadAt(const std::string& path, uint64_t offset, size_t n) {
    std::ifstream f(path, std::ios::binary);
    f.seekg(static_cast<std::streamoff>(offset));
    std::vector<uint8_t> v(n);
    f.read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(n));
    // Keeps only what was read: a range crossing the end of the file gives a shorter vector, an
    // unreadable file an empty one.
    v.resize(static_cast<size_t>(f.gcount()));
    return v;
}
