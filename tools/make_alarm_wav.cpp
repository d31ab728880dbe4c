// Writes the buzz alarm: a short two-tone chime as 16-bit mono PCM. Generated at build
// time so that no binary sound file has to live in the sources.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {
constexpr std::uint32_t kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

void put16(std::vector<unsigned char> &out, std::uint16_t v)
{
    out.push_back(static_cast<unsigned char>(v & 0xff));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

void put32(std::vector<unsigned char> &out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>((v >> (8 * i)) & 0xff));
}

void putTag(std::vector<unsigned char> &out, const char *tag)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(tag[i]));
}

// Four beeps, high and low in turn, 0.15 s each; a short ramp at both ends of every beep
// keeps the speaker from clicking.
std::vector<std::int16_t> chime()
{
    const double tones[] = {1318.5, 987.8, 1318.5, 987.8};
    const std::uint32_t beep = kRate * 15 / 100;
    const std::uint32_t ramp = kRate / 200;
    std::vector<std::int16_t> samples;
    samples.reserve(beep * 4);
    for (double f : tones) {
        for (std::uint32_t i = 0; i < beep; ++i) {
            double gain = 1.0;
            if (i < ramp)
                gain = double(i) / ramp;
            else if (beep - i < ramp)
                gain = double(beep - i) / ramp;
            const double v = 0.6 * gain * std::sin(2.0 * kPi * f * i / kRate);
            samples.push_back(static_cast<std::int16_t>(std::lround(v * 32767.0)));
        }
    }
    return samples;
}
} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.wav\n", argv[0]);
        return 2;
    }
    const std::vector<std::int16_t> samples = chime();
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);

    std::vector<unsigned char> out;
    putTag(out, "RIFF");
    put32(out, 36 + dataBytes);
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, 1); // mono
    put32(out, kRate);
    put32(out, kRate * 2);
    put16(out, 2);
    put16(out, 16);
    putTag(out, "data");
    put32(out, dataBytes);
    for (std::int16_t s : samples)
        put16(out, static_cast<std::uint16_t>(s));

    std::FILE *f = std::fopen(argv[1], "wb");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    if (std::fclose(f) != 0 || !ok) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
