// Writes the benchmark inputs into the folder named on the command line:
//   chunks.avi   an AVI whose movi list holds 1,000,000 small chunks, some of odd size
//   sparse.avi   a sparse file of about 6 GiB: RIFF 'AVI ' and three RIFF 'AVIX'
//                of 1 MiB chunks, the last ones beyond 4 GiB
//   nested.riff  20,000 levels of LIST
//   wav/         10,000 small WAVE files
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "../tests/builder.h"

namespace {

Bytes avi_headers()
{
    return lst("hdrl", {chunk("avih", avih_data(40000, 1000000, 1, 320, 240)),
                        lst("strl", {chunk("strh", strh_data("vids", "MJPG", 1, 25, 1000000)),
                                     chunk("strf", bitmap_info(320, 240, "MJPG"))})});
}

void write_chunks(const std::string& path)
{
    Bytes movi;
    for (int i = 0; i < 1000000; i++) movi += chunk(i % 2 ? "01wb" : "00dc", Bytes(static_cast<std::size_t>(i % 13), 'x'));
    Bytes file = riff("AVI ", {avi_headers(), lst("movi", {movi}), chunk("idx1", Bytes(16, '\0'))});
    std::ofstream(path, std::ios::binary) << file;
}

// One RIFF chunk at offset whose movi list holds frames of about 1 MiB
// (every other one of odd size) up to total bytes; returns its end.
std::int64_t sparse_riff(int fd, std::int64_t offset, const char* type, std::int64_t total)
{
    const std::int64_t frame = 1 << 20;
    Bytes head = std::string(type) == "AVI " ? avi_headers() : Bytes();
    std::int64_t movi_at = offset + 12 + static_cast<std::int64_t>(head.size());
    std::int64_t pos = movi_at + 12, end = movi_at + total;
    for (int i = 0; pos + 8 + frame + 1 < end; i++) {
        std::uint32_t size = static_cast<std::uint32_t>(frame + i % 2);
        Bytes h = sized(i % 2 ? "01wb" : "00dc", size);
        if (pwrite(fd, h.data(), h.size(), pos) != static_cast<ssize_t>(h.size())) std::perror("pwrite");
        pos += 8 + ((size + 1) & ~1u);
    }
    Bytes lists = sized("RIFF", static_cast<std::uint32_t>(pos - offset - 8), type) + head +
                  sized("LIST", static_cast<std::uint32_t>(pos - movi_at - 8), "movi");
    if (pwrite(fd, lists.data(), lists.size(), offset) != static_cast<ssize_t>(lists.size())) std::perror("pwrite");
    return pos;
}

void write_sparse(const std::string& path)
{
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    const std::int64_t gib = std::int64_t{1} << 30;
    std::int64_t at = sparse_riff(fd, 0, "AVI ", gib);
    at = sparse_riff(fd, at, "AVIX", 2 * gib);
    at = sparse_riff(fd, at, "AVIX", 2 * gib);
    at = sparse_riff(fd, at, "AVIX", gib);
    if (ftruncate(fd, at) != 0) std::perror("ftruncate");
    close(fd);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    std::string dir = argv[1];
    write_chunks(dir + "/chunks.avi");
    write_sparse(dir + "/sparse.avi");
    std::ofstream(dir + "/nested.riff", std::ios::binary) << nested(20000);
    mkdir((dir + "/wav").c_str(), 0755);
    for (int i = 0; i < 10000; i++) std::ofstream(dir + "/wav/" + std::to_string(i) + ".wav", std::ios::binary) << small_wave();
    return 0;
}
