// A strict check of JSON Lines for the fuzz target: each line one complete
// JSON object, valid UTF-8, no lone surrogate escapes, nothing else on it.
#pragma once

#include <cstddef>
#include <string>

namespace json_check {

struct Parser {
    const unsigned char* p;
    const unsigned char* end;
    int depth = 0;

    bool at(char c) const { return p < end && *p == c; }
    bool eat(char c)
    {
        if (!at(c)) return false;
        p++;
        return true;
    }
    bool digits()
    {
        const unsigned char* from = p;
        while (p < end && *p >= '0' && *p <= '9') p++;
        return p > from;
    }
    int hex4()
    {
        if (end - p < 4) return -1;
        int v = 0;
        for (int i = 0; i < 4; i++) {
            int c = *p++;
            int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0) return -1;
            v = v * 16 + d;
        }
        return v;
    }
    // One UTF-8 sequence of two to four bytes, strictly.
    bool utf8()
    {
        unsigned b = *p;
        int len = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
        if (!len || end - p < len) return false;
        unsigned lo = b == 0xE0 ? 0xA0 : b == 0xF0 ? 0x90 : 0x80;
        unsigned hi = b == 0xED ? 0x9F : b == 0xF4 ? 0x8F : 0xBF;
        if (p[1] < lo || p[1] > hi) return false;
        for (int i = 2; i < len; i++)
            if (p[i] < 0x80 || p[i] > 0xBF) return false;
        p += len;
        return true;
    }
    bool string()
    {
        if (!eat('"')) return false;
        while (p < end) {
            unsigned c = *p;
            if (c == '"') {
                p++;
                return true;
            }
            if (c < 0x20) return false;
            if (c >= 0x80) {
                if (!utf8()) return false;
                continue;
            }
            p++;
            if (c != '\\') continue;
            if (p == end) return false;
            c = *p++;
            if (c == 'u') {
                int v = hex4();
                if (v < 0 || (v >= 0xDC00 && v <= 0xDFFF)) return false;
                if (v >= 0xD800 && v <= 0xDBFF) {
                    if (!eat('\\') || !eat('u')) return false;
                    int w = hex4();
                    if (w < 0xDC00 || w > 0xDFFF) return false;
                }
            } else if (!(c == '"' || c == '\\' || c == '/' || c == 'b' || c == 'f' || c == 'n' || c == 'r' || c == 't')) {
                return false;
            }
        }
        return false;
    }
    bool number()
    {
        eat('-');
        if (eat('0')) {
            if (p < end && *p >= '0' && *p <= '9') return false;
        } else if (!digits()) {
            return false;
        }
        if (eat('.') && !digits()) return false;
        if (at('e') || at('E')) {
            p++;
            if (!eat('+')) eat('-');
            if (!digits()) return false;
        }
        return true;
    }
    bool word(const char* w)
    {
        for (; *w; w++)
            if (!eat(*w)) return false;
        return true;
    }
    void space()
    {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')) p++;
    }
    bool value()
    {
        space();
        if (p == end) return false;
        bool ok;
        switch (*p) {
        case '{': ok = object(); break;
        case '[': ok = array(); break;
        case '"': ok = string(); break;
        case 't': ok = word("true"); break;
        case 'f': ok = word("false"); break;
        case 'n': ok = word("null"); break;
        default: ok = number(); break;
        }
        space();
        return ok;
    }
    bool object()
    {
        if (++depth > 64 || !eat('{')) return false;
        space();
        if (!eat('}')) {
            do {
                space();
                if (!string()) return false;
                space();
                if (!eat(':') || !value()) return false;
            } while (eat(','));
            if (!eat('}')) return false;
        }
        depth--;
        return true;
    }
    bool array()
    {
        if (++depth > 64 || !eat('[')) return false;
        space();
        if (!eat(']')) {
            do {
                if (!value()) return false;
            } while (eat(','));
            if (!eat(']')) return false;
        }
        depth--;
        return true;
    }
};

// One line (without its newline) that must be exactly one object.
inline bool object_line(const unsigned char* p, std::size_t n)
{
    Parser q{p, p + n};
    return q.at('{') && q.object() && q.p == q.end;
}

// Every line ending in a newline is one object; what follows the last
// newline is allowed only when the output was cut (cut is true).
inline bool lines(const std::string& text, bool cut)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t from = 0;
    for (std::size_t i = 0; i < text.size(); i++) {
        if (p[i] != '\n') continue;
        if (!object_line(p + from, i - from)) return false;
        from = i + 1;
    }
    return from == text.size() || cut;
}

// One line (without its newline) that must be exactly one array.
inline bool array_line(const unsigned char* p, std::size_t n)
{
    Parser q{p, p + n};
    return q.at('[') && q.array() && q.p == q.end;
}

// A whole map page: each file's data element holds one JSON array a line
// and no '<' (nothing in it can end the element early), and the chunk
// records (those that begin with a depth) number chunks.  The page ends
// with the end of its document.
inline bool map_page(const std::string& text, long long chunks)
{
    static const std::string open = "<script type=\"application/x-rifftree\">\n", close = "</script>";
    static const std::string tail = "</main></body></html>\n";
    if (text.size() < tail.size() || text.compare(text.size() - tail.size(), tail.size(), tail) != 0) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    long long records = 0;
    for (std::size_t at = text.find(open); at != std::string::npos; at = text.find(open, at)) {
        at += open.size();
        const std::size_t end = text.find(close, at);
        if (end == std::string::npos || text.find('<', at) != end) return false;
        for (std::size_t from = at; from < end;) {
            const std::size_t nl = text.find('\n', from);
            if (nl == std::string::npos || nl >= end || !array_line(p + from, nl - from)) return false;
            if (p[from + 1] >= '0' && p[from + 1] <= '9') records++;
            from = nl + 1;
        }
        at = end;
    }
    return records == chunks;
}

}  // namespace json_check
