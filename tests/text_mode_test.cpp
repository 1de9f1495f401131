// The same file read through a stream opened in text mode ("r") and in
// binary mode ("rb").  They differ on Windows alone, where text mode
// turns CR LF into LF and ends the input at a Ctrl-Z (0x1A); in binary
// mode CR is whitespace, as everywhere.  The routine reads what the
// stream gives it.
#include "support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

#ifdef _WIN32
const bool text_mode_translates = true;
#else
const bool text_mode_translates = false;
#endif

// A file of this test's own holding `bytes`, removed at the end.
class NamedFile {
public:
    explicit NamedFile(const std::string &bytes)
        : name_(testing::TempDir() + "vintrel-mode-" + std::to_string(std::random_device()()) +
                std::to_string(std::random_device()()))
    {
        std::FILE *file = std::fopen(name_.c_str(), "wb");
        if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
            std::fclose(file) != 0)
            std::abort();
    }
    ~NamedFile() { std::remove(name_.c_str()); }
    const char *name() const { return name_.c_str(); }

private:
    std::string name_;
};

std::vector<std::string> lines_in(const NamedFile &file, const char *mode)
{
    std::FILE *stream = std::fopen(file.name(), mode);
    if (!stream)
        std::abort();
    std::vector<std::string> lines;
    for (const ReadLine &line : read_all(stream).lines)
        lines.push_back(line.text);
    std::fclose(stream);
    return lines;
}

struct ModeCase {
    const char *what;
    std::string input;
    std::vector<std::string> binary;  // read with "rb"
    std::vector<std::string> text;    // read with "r" where text mode translates
};

void PrintTo(const ModeCase &c, std::ostream *out) { *out << c.what; }

const ModeCase mode_cases[] = {
    {"CR LF line ends", "a = 1\r\nb = 2 # c\r\n\r\nlast\r\n", {"a = 1", "b = 2", "last"},
     {"a = 1", "b = 2", "last"}},
    {"a continuation before CR LF", "a\\\r\nb\r\n", {"a\\", "b"}, {"ab"}},
    {"Ctrl-Z inside", "a\nb\x1a" "c\nd\n", {"a", "b\x1a" "c", "d"}, {"a", "b"}},
};

class Mode : public testing::TestWithParam<ModeCase> {};

TEST_P(Mode, LinesInTextAndBinaryMode)
{
    const ModeCase &c = GetParam();
    NamedFile file(c.input);
    EXPECT_EQ(lines_in(file, "rb"), c.binary);
    EXPECT_EQ(lines_in(file, "r"), text_mode_translates ? c.text : c.binary);
}

INSTANTIATE_TEST_SUITE_P(Streams, Mode, testing::ValuesIn(mode_cases),
                         [](const auto &info) { return test_name(info.param.what); });

#ifdef _WIN32
// CR LF files give the lines LF files give, in text mode, whatever the
// C runtime's buffer holds at a time.
TEST(Mode, TextModeReadsCrLfAsLf)
{
    const std::string lf = "# head\nkey = a \\\n  b\n\n  c\\\n\\\nd\n";
    std::string crlf;
    for (char c : lf)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    NamedFile with_lf(lf), with_crlf(crlf);
    EXPECT_EQ(lines_in(with_crlf, "r"), lines_in(with_lf, "rb"));
}
#endif

} // namespace
