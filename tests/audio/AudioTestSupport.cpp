/*
 * Makes and measures sound for the audio tests. A process-wide setup, forced before main by a
 * static initializer, creates a per-process temporary folder and writes an OpenAL Soft
 * configuration that routes all output into a wave file, then exports it through ALSOFT_CONF. The
 * generators produce mono float samples at kRate, which writeWav and writeOgg encode for the
 * engine to load. After playback, readMix parses the wave writer's RIFF file back into left and
 * right samples, and energy, tonePower and bursts measure what was mixed. waitUntil and
 * sleepSeconds pace the tests against the real-time mixer.
 */
#include "AudioTestSupport.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace audiotest {

namespace {

// Owns the per-process folder, the path of the mixed output and the no-device flag; the
// configuration is built once, in the constructor.
struct SProcessSetup {
    std::string folder;
    std::string mix;
    bool noDeviceChild = false;

    SProcessSetup() {
        // One folder per process: CTest runs test cases of this binary side by side.
        folder = (std::filesystem::temp_directory_path() / ("marrow-audio-" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(folder);
        mix = folder + "/mix.wav";
        // Only the variable's presence counts, not its value.
        noDeviceChild = std::getenv("MARROW_AUDIO_NO_DEVICE") != nullptr;
        const std::string conf = folder + "/alsoft.conf";
        std::ofstream out(conf);
        out << "[general]\n"
               "drivers=wave\n"
               "channels=stereo\n"
               "sample-type=int16\n"
               "frequency=44100\n"
               "hrtf=false\n"
               "stereo-mode=speakers\n"
               "output-limiter=false\n"
               "dither=false\n"
               "period_size=512\n"
               "periods=2\n"
               "[wave]\n";
        // An empty file name keeps the only allowed backend from opening: no sound device.
        out << "file=" << (noDeviceChild ? "" : mix) << "\n";
        out.close();
        // The last argument 1 replaces any ALSOFT_CONF already present in the environment.
        setenv("ALSOFT_CONF", conf.c_str(), 1);
    }
    // Runs at static destruction; the error_code overload keeps a failed removal from throwing
    // during exit.
    ~SProcessSetup() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

// A function-local static, built on its first call, whether that call comes from g_installed below
// or from one of the accessors.
SProcessSetup& setup() {
    static SProcessSetup s;
    return s;
}

// Installed before main, so no OpenAL call can read its configuration first.
[[maybe_unused]] const bool g_installed = (setup(), true);

// Little-endian, as RIFF requires: put32 with 0x12345678 writes 78 56 34 12.
void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, static_cast<uint16_t>(v));
    put16(out, static_cast<uint16_t>(v >> 16));
}
// p[3] is widened to uint32_t before the shift by 24, since a byte of 0x80 or more shifted as int
// would reach the sign bit.
uint32_t get32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

} // namespace

const std::string& workFolder() { return setup().folder; }
const std::string& mixPath() { return setup().mix; }
bool isNoDeviceChild() { return setup().noDeviceChild; }

// The length truncates seconds times kRate: 0.8 s gives 35280 samples.
std::vector<float> tone(double frequency, double seconds, float amplitude) {
    std::vector<float> s(static_cast<size_t>(seconds * kRate));
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = amplitude * static_cast<float>(std::sin(2.0 * M_PI * frequency * static_cast<double>(i) / kRate));
    return s;
}

// Xorshift32, so the same seed always gives the same noise. Seed 0 becomes 1 because a zero state
// would stay zero, and x divided by 2^31 minus 1 maps the state into about [-1, 1) before scaling.
std::vector<float> noise(double seconds, float amplitude, uint32_t seed) {
    std::vector<float> s(static_cast<size_t>(seconds * kRate));
    uint32_t x = seed ? seed : 1;
    for (float& v : s) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        v = amplitude * (static_cast<float>(x) / 2147483648.0f - 1.0f);
    }
    return s;
}

std::vector<float> silence(double seconds) { return std::vector<float>(static_cast<size_t>(seconds * kRate), 0.0f); }

std::vector<float> concat(std::vector<std::vector<float>> parts) {
    std::vector<float> all;
    for (auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Throws if the stream has failed by the end of the write, whether opening or writing failed.
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

// A file that cannot be opened yields an empty vector, which readMix then treats as no mix.
std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A 44-byte header. The RIFF size is 36 plus the data bytes, the byte rate is rate * 2, and each
// frame takes 2 bytes for one 16-bit channel. For example, 1000 samples give 2000 data bytes and a
// RIFF size of 2036.
void writeWav(const std::string& path, const std::vector<float>& samples, int rate) {
    std::vector<uint8_t> out;
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    put32(out, 36 + dataBytes);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, 1); // mono
    put32(out, static_cast<uint32_t>(rate));
    put32(out, static_cast<uint32_t>(rate) * 2);
    put16(out, 2);
    put16(out, 16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put32(out, dataBytes);
    for (float v : samples)
        put16(out, static_cast<uint16_t>(static_cast<int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f))));
    writeBytes(path, out);
}

void writeOgg(const std::string& path, const std::vector<float>& samples, int rate) {
    vorbis_info vi;
    vorbis_info_init(&vi);
    // One channel, variable bitrate at quality 0.5.
    if (vorbis_encode_init_vbr(&vi, 1, rate, 0.5f) != 0)
        throw std::runtime_error("vorbis_encode_init_vbr failed");
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 1234);
    std::vector<uint8_t> out;
    auto writePage = [&](const ogg_page& og) {
        out.insert(out.end(), og.header, og.header + og.header_len);
        out.insert(out.end(), og.body, og.body + og.body_len);
    };
    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    ogg_page og;
    // Flushing forces the three header packets onto their own pages before any audio page, as a
    // Vorbis stream needs.
    while (ogg_stream_flush(&os, &og) != 0)
        writePage(og);

    size_t pos = 0;
    bool eos = false;
    // Feeds up to 1024 samples per pass. Once the input is used up, wrote with 0 marks the end of
    // the stream, and the loop runs until a page carrying the end-of-stream flag has been written.
    // Empty input therefore still yields a complete stream.
    while (!eos) {
        const size_t chunk = std::min<size_t>(1024, samples.size() - pos);
        if (chunk == 0) {
            vorbis_analysis_wrote(&vd, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(chunk));
            // buffer[0] is the single mono channel.
            std::memcpy(buffer[0], samples.data() + pos, chunk * sizeof(float));
            vorbis_analysis_wrote(&vd, static_cast<int>(chunk));
            pos += chunk;
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                while (ogg_stream_pageout(&os, &og) != 0) {
                    writePage(og);
                    if (ogg_page_eos(&og))
                        eos = true;
                }
            }
        }
    }
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    writeBytes(path, out);
}

// readMix pushes a sample to both channels for every frame, so left and right have equal length.
std::vector<float> Mix::sum() const {
    std::vector<float> s(left.size());
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = left[i] + right[i];
    return s;
}

Mix readMix(const std::string& path) {
    const std::vector<uint8_t> bytes = readBytes(path);
    Mix mix;
    // Input that is too short or not RIFF returns an empty mix with rate 0.
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0)
        return mix;
    int channels = 0, bits = 0, tag = 0;
    // Skips the 12-byte RIFF header and WAVE tag to reach the first chunk.
    size_t pos = 12;
    while (pos + 8 <= bytes.size()) {
        const uint8_t* h = bytes.data() + pos;
        const size_t length = get32(h + 4);
        pos += 8;
        // The offsets are relative to the chunk header: the format tag at 8, channels at 10,
        // sample rate at 12 and bits per sample at 22.
        if (std::memcmp(h, "fmt ", 4) == 0 && pos + 16 <= bytes.size()) {
            tag = get16(h + 8);
            channels = get16(h + 10);
            mix.rate = static_cast<int>(get32(h + 12));
            bits = get16(h + 22);
            // 0xFFFE is WAVE_FORMAT_EXTENSIBLE, whose real format tag leads the sub-format field
            // 24 bytes into the fmt body.
            if (tag == 0xFFFE && pos + 26 <= bytes.size())
                tag = get16(h + 8 + 24); // the sub-format's first two bytes
        } else if (std::memcmp(h, "data", 4) == 0) {
            // The writer may not have finished the length; take everything that is there.
            const size_t frameBytes = static_cast<size_t>(channels) * (bits / 8);
            // A data chunk that arrives before any fmt chunk leaves the frame size at 0 and
            // returns an empty mix.
            if (frameBytes == 0)
                return mix;
            const size_t frames = (bytes.size() - pos) / frameBytes;
            for (size_t f = 0; f < frames; ++f) {
                const uint8_t* p = bytes.data() + pos + f * frameBytes;
                float v[2] = {0, 0};
                // Only the first two channels are decoded; any further channels are stepped over
                // by the frame stride.
                for (int c = 0; c < std::min(channels, 2); ++c) {
                    const uint8_t* q = p + c * (bits / 8);
                    // Tag 3 is IEEE float, so the 32 bits are copied unchanged into the float.
                    if (tag == 3 && bits == 32) {
                        uint32_t u = get32(q);
                        std::memcpy(&v[c], &u, 4);
                    } else if (bits == 16) {
                        // Dividing by 32768 maps 16-bit samples into [-1, 1).
                        v[c] = static_cast<float>(static_cast<int16_t>(get16(q))) / 32768.0f;
                    }
                }
                mix.left.push_back(v[0]);
                // Mono input is copied to both sides.
                mix.right.push_back(channels > 1 ? v[1] : v[0]);
            }
            return mix;
        }
        pos += length;
    }
    return mix;
}

// Sum of squares, accumulated in double so that long signals keep their precision.
double energy(const std::vector<float>& s) {
    double e = 0;
    for (float v : s)
        e += static_cast<double>(v) * v;
    return e;
}

double tonePower(const std::vector<float>& s, double frequency, int rate) {
    // Goertzel over blocks of 4096 samples, averaged, so that a tone present only part of the
    // time still shows in proportion to how long it sounded.
    const size_t block = 4096;
    double total = 0;
    size_t blocks = 0;
    // Goertzel recurrence coefficient for the target frequency.
    const double w = 2.0 * M_PI * frequency / rate;
    const double coeff = 2.0 * std::cos(w);
    // Any trailing part shorter than 4096 samples is ignored, so a signal under one block measures
    // 0.
    for (size_t start = 0; start + block <= s.size(); start += block) {
        double s1 = 0, s2 = 0;
        for (size_t i = 0; i < block; ++i) {
            // A Hann window keeps a loud tone nearby from leaking into the measured one.
            const double hann = 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / (block - 1));
            const double s0 = hann * s[start + i] + coeff * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        // Squared magnitude of the target bin from the last two recurrence values.
        const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
        // A full-scale sine gives (block / 4)^2 through the window.
        total += power / ((block / 4.0) * (block / 4.0));
        ++blocks;
    }
    return blocks ? total / static_cast<double>(blocks) : 0.0;
}

// Splits the signal into 5 ms windows: 220 samples at 44100 Hz. A window is loud when its mean
// square exceeds 1e-6, which is a threshold of 2.2e-4 per window. The default gap of 0.05 s is 10
// windows, and quiet starts above that so the first loud window opens a burst.
std::vector<Burst> bursts(const std::vector<float>& s, int rate, double gapSeconds) {
    const size_t window = static_cast<size_t>(rate / 200); // 5 ms
    const double threshold = 1e-6 * static_cast<double>(window);
    const size_t gapWindows = static_cast<size_t>(gapSeconds * 200.0);
    std::vector<Burst> found;
    size_t quiet = gapWindows + 1;
    for (size_t w = 0; (w + 1) * window <= s.size(); ++w) {
        double e = 0;
        for (size_t i = w * window; i < (w + 1) * window; ++i)
            e += static_cast<double>(s[i]) * s[i];
        if (e > threshold) {
            // A new burst begins only after more than gapWindows quiet windows. A shorter pause
            // extends the current burst: its end moves on, but its quiet windows add no energy.
            if (quiet > gapWindows || found.empty())
                found.push_back(Burst{static_cast<double>(w) / 200.0, 0, 0});
            found.back().end = static_cast<double>(w + 1) / 200.0;
            found.back().energy += e;
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return found;
}

// Checks the predicate once more after the deadline, so a condition that came true during the last
// sleep still counts.
bool waitUntil(const std::function<bool()>& pred, double timeoutSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline)
            return pred();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void sleepSeconds(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

} // namespace audiotest
