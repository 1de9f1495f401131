/*
 * Makes the benchmark inputs as strings in memory. The generated kinds append random lines until
 * the wanted size is reached, drawing from a generator that starts from the same seed each time,
 * so changing the order or number of draws changes the bytes. The real kind gathers the system's
 * text files once, keeps them for the life of the process and repeats them to size. Names are
 * looked up through all_corpora, so a kind must be listed there to be found.
 */
#include "corpus.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

// A small fixed generator, so every platform makes the same corpus.
class Random {
public:
    // Gives 0 to n - 1; n must not be zero. The product wraps modulo 2^64, as a linear
    // congruential generator wants, and the result comes from the top 31 bits because the low bits
    // of such a generator repeat with short periods.
    uint32_t below(uint32_t n)
    {
        state_ = state_ * 6364136223846793005u + 1442695040888963407u;
        return static_cast<uint32_t>(state_ >> 33) % n;
    }

private:
    uint64_t state_ = 0x9e3779b97f4a7c15u;
};

void add_word(std::string &out, Random &random, size_t length)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz_ABCDEFGHIJ0123456789.:/-";
    // The - 1 leaves out the terminating NUL. The letters hold no '#', backslash or whitespace, so
    // a word cannot start a comment or continue a line.
    for (size_t i = 0; i < length; i++)
        out += letters[random.below(sizeof letters - 1)];
}

// Words and single spaces up to about `length` bytes.
void add_text(std::string &out, Random &random, size_t length)
{
    size_t start = out.size();
    // Tested before each word, so the text may run over by up to 9 bytes: at 9 of 10 bytes, a
    // space and a 9-letter word make 19.
    while (out.size() - start < length) {
        if (out.size() > start)
            out += ' ';
        add_word(out, random, 1 + random.below(9));
    }
}

// Indented key = value lines, comment lines, trailing comments, continued
// values and blank lines; lines from 5 to 300 bytes.
void add_config_line(std::string &out, Random &random)
{
    // Of ten equal draws one is a comment, one a blank line, one a continued value, and the other
    // seven plain key lines.
    switch (random.below(10)) {
    case 0:
        out += "# ";
        add_text(out, random, 3 + random.below(70));
        out += '\n';
        return;
    case 1:
        out += '\n';
        return;
    case 2:
        out += "    ";
        add_word(out, random, 2 + random.below(10));
        out += " = ";
        add_text(out, random, 20 + random.below(60));
        // The backslash stands right before the newline, where it joins the lines.
        out += " \\\n        ";
        add_text(out, random, 20 + random.below(200));
        out += '\n';
        return;
    default:
        out += random.below(2) ? "  " : "\t";
        add_word(out, random, 2 + random.below(12));
        out += " = ";
        // The inner draw is zero one time in eight, and then the value may ask for up to 280 bytes
        // instead of 40.
        add_text(out, random, 1 + random.below(random.below(8) ? 40 : 280));
        if (random.below(4) == 0) {
            out += "   # ";
            add_text(out, random, 5 + random.below(30));
        }
        out += '\n';
    }
}

void add_blank_or_comment_line(std::string &out, Random &random)
{
    // Half the draws are comments and three in eight are blank or only whitespace, so one in eight
    // leaves a logical line.
    switch (random.below(8)) {
    case 0:
    case 1:
        out += '\n';
        return;
    case 2:
        out += "   \t \n";
        return;
    case 3:
        out += "key = ";
        add_text(out, random, 4 + random.below(20));
        out += '\n';
        return;
    default:
        out += random.below(2) ? "# " : "    ## ";
        add_text(out, random, 10 + random.below(60));
        out += '\n';
    }
}

namespace fs = std::filesystem;

bool named_as_configuration(const fs::path &path)
{
    static const std::string endings[] = {".conf", ".cnf", ".ini", ".service", ".desktop"};
    const std::string name = path.filename().string();
    // The length test comes first, as the subtraction would wrap for a name shorter than the
    // ending.
    for (const std::string &ending : endings)
        if (name.size() >= ending.size() &&
            name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
            return true;
    return false;
}

// The regular files under `root` that `wanted` takes, into `paths`.  A
// symbolic link to a file counts as the file; one to a directory is not
// followed, so the walk cannot go round a loop.  Directories that cannot
// be read are passed over; any other error ends the walk of `root`.
template <class Wanted>
void add_files(const char *root, Wanted wanted, std::vector<std::string> &paths)
{
    std::error_code error;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error);
    // The error code replaces exceptions: a root that is missing sets it in the constructor, and
    // the loop adds nothing.
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        // Kept apart from the walk's own error, so an entry that cannot be examined, such as a
        // dangling link, is skipped without ending the walk.
        std::error_code not_regular;
        if (it->is_regular_file(not_regular) && wanted(it->path()))
            paths.push_back(it->path().string());
    }
}

// The whole file, or false where it cannot be read or holds a NUL byte.
bool read_text_file(const std::string &path, std::string &text)
{
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    // The caller passes the same string for every file.
    text.clear();
    char chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        text.append(chunk, got);
    // fread gives 0 both at the end and on an error; only ferror tells them apart, and it must be
    // asked before the file is closed.
    bool read = !std::ferror(file);
    std::fclose(file);
    return read && text.find('\0') == std::string::npos;
}

SystemText find_system_text()
{
    std::vector<std::string> paths;
    add_files("/etc", [](const fs::path &) { return true; }, paths);
    add_files("/usr/share", named_as_configuration, paths);
    add_files("/usr/lib", named_as_configuration, paths);
    // std::string compares its bytes as unsigned char: byte-wise order.
    std::sort(paths.begin(), paths.end());
    SystemText found = {std::string(), 0};
    std::string text;
    for (const std::string &path : paths) {
        if (read_text_file(path, text)) {
            found.text += text;
            found.files++;
        }
    }
    return found;
}

// `text` repeated until it reaches `bytes`, cut after the first newline
// from there on.
std::string repeated(const std::string &text, size_t bytes)
{
    std::string out;
    // Appending an empty text would never reach the size, and the loop below would not end.
    if (text.empty())
        return out;
    out.reserve(bytes + text.size());
    while (out.size() < bytes)
        out += text;
    // The search starts at the last byte wanted, so a newline there gives exactly `bytes`. With
    // "ab\n" and 4 bytes, the text grows to 6, the search from index 3 finds 5, and all 6 are
    // kept.
    size_t newline = out.find('\n', bytes - 1);
    if (newline != std::string::npos)
        out.resize(newline + 1);
    return out;
}

} // namespace

const Corpus all_corpora[5] = {Corpus::config, Corpus::short_lines, Corpus::long_line,
                               Corpus::blank_and_comment, Corpus::real};

const SystemText &system_text()
{
    static const SystemText found = find_system_text();
    return found;
}

bool system_text_suffices(std::FILE *out)
{
    const SystemText &found = system_text();
    std::fprintf(out, "real corpus: %zu unique bytes in %zu files\n", found.text.size(),
                 found.files);
    // Measured before repetition, which would stretch even a tiny text to any size.
    if (found.text.size() >= 1 << 20)
        return true;
    std::fprintf(stderr,
                 "the real corpus needs at least 1 MB of unique text, and the text files under "
                 "/etc, /usr/share and /usr/lib give %zu bytes: too little to stand for real "
                 "files\n",
                 found.text.size());
    return false;
}

const char *corpus_name(Corpus corpus)
{
    switch (corpus) {
    case Corpus::config:
        return "config";
    case Corpus::short_lines:
        return "short_lines";
    case Corpus::long_line:
        return "long_line";
    case Corpus::blank_and_comment:
        return "blank_and_comment";
    case Corpus::real:
        return "real";
    }
    return "?";
}

bool corpus_by_name(const std::string &name, Corpus *corpus)
{
    // Where no name matches, *corpus is left as it was.
    for (Corpus c : all_corpora) {
        if (name == corpus_name(c)) {
            *corpus = c;
            return true;
        }
    }
    return false;
}

std::string make_corpus(Corpus corpus, size_t bytes)
{
    // Must return before the loop below, where the real kind adds nothing and would never finish.
    if (corpus == Corpus::real)
        return repeated(system_text().text, bytes);
    Random random;
    std::string out;
    // The last line may pass `bytes`; the longest config line is 356 bytes, so the spare 512 hold
    // it without growing the string.
    out.reserve(bytes + 512);
    while (out.size() < bytes) {
        switch (corpus) {
        case Corpus::config:
            add_config_line(out, random);
            break;
        case Corpus::short_lines:
            add_word(out, random, 1 + random.below(10));
            out += '\n';
            break;
        case Corpus::long_line:
            // Asks for the whole size at once, so the loop runs a single time and the corpus is
            // one line.
            add_text(out, random, bytes);
            out += '\n';
            break;
        case Corpus::blank_and_comment:
            add_blank_or_comment_line(out, random);
            break;
        case Corpus::real:
            break;
        }
    }
    return out;
}
