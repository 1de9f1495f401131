#include "corpus.h"

#include <cstdint>

namespace {

// A small fixed generator, so every platform makes the same corpus.
class Random {
public:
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
    for (size_t i = 0; i < length; i++)
        out += letters[random.below(sizeof letters - 1)];
}

// Words and single spaces up to about `length` bytes.
void add_text(std::string &out, Random &random, size_t length)
{
    size_t start = out.size();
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
        out += " \\\n        ";
        add_text(out, random, 20 + random.below(200));
        out += '\n';
        return;
    default:
        out += random.below(2) ? "  " : "\t";
        add_word(out, random, 2 + random.below(12));
        out += " = ";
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

} // namespace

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
    }
    return "?";
}

bool corpus_by_name(const std::string &name, Corpus *corpus)
{
    for (Corpus c : {Corpus::config, Corpus::short_lines, Corpus::long_line,
                     Corpus::blank_and_comment}) {
        if (name == corpus_name(c)) {
            *corpus = c;
            return true;
        }
    }
    return false;
}

std::string make_corpus(Corpus corpus, size_t bytes)
{
    Random random;
    std::string out;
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
            add_text(out, random, bytes);
            out += '\n';
            break;
        case Corpus::blank_and_comment:
            add_blank_or_comment_line(out, random);
            break;
        }
    }
    return out;
}
