/*
 * Builds logger memory images byte by byte and runs them through the decoder, comparing the
 * results with values worked out by hand. A test starts from a zeroed header, sets the fields it
 * needs, and for ring tests packs a bit stream and places it at the header's data start. The image
 * then goes to a small owner that creates the decoder and frees it again. Ring tests must count
 * the samples before reading them, because reading and the start time are refused until a count
 * has succeeded. Family G and family P differ in packet format, conversion and rounding, so most
 * of the tables carry rows for both.
 */
#include "logger_decoder.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <time.h>

#include "logger_memory.h"
#include "port_slots.h"

// Expected values are worked out from the family formulas by hand.

namespace {

using Image = std::vector<std::uint8_t>;
// Length a full image needs before its ring can be walked: one byte less gives DecoderTooShort.
// DecoderMemorySize is expected to report the same figure for both families.
constexpr int MemorySize = 32768;

// The default size covers the header and the alarm block but has no ring. Bytes not set here stay
// zero, so a test that leaves the wrap flag, sample count or write pointer alone gets 0 for them.
Image MakeImage(char letter, int version, int sensor, std::size_t size = AlarmHeaderSize)
{
    Image image(size, 0);
    image[HeaderOffset::TypeLetter] = static_cast<std::uint8_t>(letter);
    image[HeaderOffset::FirmwareVersion] = static_cast<std::uint8_t>(version);
    image[HeaderOffset::SensorNumber] = static_cast<std::uint8_t>(sensor);
    return image;
}

// Stores the low byte first: 1234 is 0x04D2 and becomes D2 04. Bits above the sixteenth are
// dropped, and offset + 1 must still lie inside the image.
void SetWord(Image& image, int offset, int value)
{
    image[offset] = static_cast<std::uint8_t>(value);
    image[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Owns a decoder for one test.
struct Decoder {
    // Keeps the status instead of asserting on it, so the test decides what to expect. Some tests
    // pass a temporary image that is gone by the next statement, and their later calls rely on the
    // decoder no longer needing it.
    explicit Decoder(const Image& image) { status = DecoderCreate(d, image); }
    // Runs on early exits too, such as a failed ASSERT. The object owns d and must not be copied,
    // or two destructors would get the same pointer.
    ~Decoder() { DecoderDestroy(d); }
    LoggerDecoder* d = nullptr;
    int status = -1;
};

// Packs values most significant bit first.
class BitWriter {
public:
    // Writes the low `bits` bits of value, highest first, and lets a field cross byte borders.
    // Put(1, 4) and then Put(2202, 12), where 2202 is 0x89A, give the bytes 18 9A.
    BitWriter& Put(unsigned value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i) {
            // A new zero byte is added just before its first bit is written, so the unused low
            // bits of a last, partly filled byte stay 0.
            if (used_ % 8 == 0)
                bytes_.push_back(0);
            // The first bit of a byte lands in bit 7. After three bits have been used, the next
            // one goes to bit 7 - 3 = 4.
            bytes_.back() |= static_cast<std::uint8_t>(((value >> i) & 1) << (7 - used_ % 8));
            ++used_;
        }
        return *this;
    }
    // Continues at the current bit position without padding, so the values line up with image
    // bytes only when the bits written so far are a multiple of 8.
    BitWriter& Bytes(std::initializer_list<unsigned> bytes)
    {
        for (unsigned b : bytes)
            Put(b, 8);
        return *this;
    }
    // A G packet: a non-zero top bit, raw1, the split flag, raw2.
    BitWriter& G(int raw1, int split, int raw2) { return Put(1u << 23 | raw1 << 12 | split << 11 | raw2, 24); }
    // Refers to the writer's own buffer: the writer must outlive the reference, and a later Put
    // changes what it shows.
    const Image& Result() const { return bytes_; }

private:
    Image bytes_;
    // Counts bits, not bytes; its remainder by 8 is the position inside the last byte.
    int used_ = 0;
};

// A logger image whose ring holds the stream right after the comments, not wrapped.
Image WithRing(Image image, const Image& stream)
{
    // The start comes from the header, so DataStart must be set before this call, and the image
    // must be long enough to take the whole stream from there.
    const int dataStart = image[HeaderOffset::DataStart];
    std::copy(stream.begin(), stream.end(), image.begin() + dataStart);
    // The write pointer is one past the last stream byte: 24 bytes from 40 on give 64. It marks
    // where the walk of an unwrapped ring ends.
    SetWord(image, HeaderOffset::WritePointer, dataStart + static_cast<int>(stream.size()));
    return image;
}

// Version 30 puts the comments at 36, while version 45 of the same letter puts them at 54, so a
// change of version here needs a new data start as well.
Image GLogger(int sensor = 1)
{
    Image image = MakeImage('G', 30, sensor, MemorySize);
    image[HeaderOffset::DataStart] = 40;  // old layout: four empty lines from 36
    return image;
}

// Version 55 lies inside the 50 to 59 that the P family accepts. The image has the full memory
// size, so its ring can be walked.
Image PLogger(int sensor = 1)
{
    Image image = MakeImage('P', 55, sensor, MemorySize);
    image[HeaderOffset::DataStart] = 58;  // new layout: four empty lines from 54
    return image;
}

// Every sample read: its index and values.
struct Sample {
    int index;
    std::vector<double> values;
};

// Collects what the decoder hands to the callback and passes the status out separately. Without a
// successful DecoderCountSamples first, the status is DecoderNoCount and the result is empty, so
// check it before using front() or an index.
std::vector<Sample> ReadAll(LoggerDecoder* d, int& status)
{
    std::vector<Sample> samples;
    status = DecoderReadSamples(d, [&](const DecoderReading& r) {
        Sample s{r.sampleIndex, {}};
        for (int i = 0; i < r.valueCount; ++i) {
            s.values.push_back(r.values[i]);
            // Ties this helper to temperature streams: a value in another unit fails the test
            // here, before the caller compares numbers.
            EXPECT_EQ(r.units[i], UnitCelsius);
        }
        samples.push_back(s);
    });
    return samples;
}

TEST(LoggerDecoder, CreationTellsTheFamilies)
{
    struct Case {
        char letter;
        int version;
        int sensor;
        int status;
    };
    // The rows sit on both sides of the limits: G takes versions up to 49 with sensors 1 and 2, P
    // takes 50 to 59 with sensors 1 to 3. The letter is case-sensitive, so 'g' has no family.
    const Case cases[] = {
        {'G', 0, 1, DecoderCreated},  {'G', 49, 2, DecoderCreated},  {'G', 30, 3, DecoderNoFamily},
        {'G', 50, 1, DecoderNoFamily}, {'G', 30, 0, DecoderNoFamily}, {'P', 50, 1, DecoderCreated},
        {'P', 59, 3, DecoderCreated},  {'P', 49, 1, DecoderNoFamily}, {'P', 60, 1, DecoderNoFamily},
        {'P', 55, 4, DecoderNoFamily}, {'C', 45, 1, DecoderNoFamily}, {'g', 30, 1, DecoderNoFamily},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.letter << " v" << c.version << " s" << c.sensor);
        // A made-up non-null address shows that a refused family sets the pointer to null; had it
        // been left alone, the check on d below would fail. In those rows DecoderDestroy is then
        // called with null, which it must accept.
        LoggerDecoder* d = reinterpret_cast<LoggerDecoder*>(0x10);
        EXPECT_EQ(DecoderCreate(d, MakeImage(c.letter, c.version, c.sensor, LoggerHeaderSize)), c.status);
        EXPECT_EQ(d != nullptr, c.status == DecoderCreated);
        DecoderDestroy(d);
        EXPECT_EQ(d, nullptr);
    }
    // Too short: the pointer is not touched.
    LoggerDecoder* untouched = reinterpret_cast<LoggerDecoder*>(0x10);
    const Image header = MakeImage('G', 30, 1);
    // 36 bytes are refused although LoggerHeaderSize bytes were enough above. Since the pointer
    // keeps its old value here, a caller has to look at the status before using or destroying it.
    EXPECT_EQ(DecoderCreate(untouched, std::span(header).first(36)), DecoderHeaderTooShort);
    EXPECT_EQ(untouched, reinterpret_cast<LoggerDecoder*>(0x10));
}

TEST(LoggerDecoder, FeaturesSizeIdAndSensor)
{
    Image g = MakeImage('G', 30, 2);
    SetWord(g, HeaderOffset::SerialNumber, 42);
    Image p = MakeImage('P', 55, 3);
    SetWord(p, HeaderOffset::SerialNumber, 65535);
    Decoder gd(g), pd(p);
    ASSERT_EQ(gd.status, DecoderCreated);
    ASSERT_EQ(pd.status, DecoderCreated);

    // Resistance belongs to G alone, which matches the reading tests: P answers ModeResistance
    // with DecoderUnsupportedMode.
    EXPECT_TRUE(DecoderHasFeature(gd.d, ModeResistance));
    EXPECT_TRUE(DecoderHasFeature(gd.d, ModeTemperature));
    EXPECT_FALSE(DecoderHasFeature(pd.d, ModeResistance));
    EXPECT_TRUE(DecoderHasFeature(pd.d, ModeTemperature));
    EXPECT_EQ(DecoderMemorySize(gd.d), MemorySize);
    EXPECT_EQ(DecoderMemorySize(pd.d), MemorySize);

    // The id is the letter, the serial number padded to five digits, a dash and the sensor number.
    // 42 shows the padding; 65535, the largest word, shows that the serial number is read as
    // unsigned.
    std::string id;
    EXPECT_EQ(DecoderLoggerId(gd.d, id), DecoderOk);
    EXPECT_EQ(id, "G00042-2");
    EXPECT_EQ(DecoderLoggerId(pd.d, id), DecoderOk);
    EXPECT_EQ(id, "P65535-3");

    SensorInformation info;
    EXPECT_EQ(DecoderSensorInfo(gd.d, info), DecoderOk);
    EXPECT_EQ(info.channels, 1);
    // The literal is split after \xB0 because C is a hex digit too: written together, the escape
    // would read on as \xB0C, which does not fit a char.
    EXPECT_STREQ(info.names[0], "T2 (-100 -- +200\xB0"
                                "C)");
    EXPECT_EQ(info.units[0], UnitCelsius);
    EXPECT_EQ(DecoderSensorInfo(pd.d, info), DecoderOk);
    EXPECT_STREQ(info.names[0], "PT100 (-40 -- +120\xB0"
                                "C)");
}

TEST(LoggerDecoder, GReadingsByMode)
{
    struct Case {
        int sensor;
        int raw;
        int mode;
        int status;
        double value;
        int unit;
        const char* text;
    };
    // ModeDefault must give the same result as ModeTemperature for this family. Modes 0 and 3 are
    // refused, and the text then stays empty.
    const Case cases[] = {
        {1, 1000, ModeDefault, DecoderOk, 21.67505082259089, UnitCelsius, "T 21.68 Deg.C"},
        {1, 1000, ModeTemperature, DecoderOk, 21.67505082259089, UnitCelsius, "T 21.68 Deg.C"},
        {2, 1000, ModeDefault, DecoderOk, -52.192073705298526, UnitCelsius, "T -52.19 Deg.C"},
        {1, 1500, ModeDefault, DecoderOk, 46.99887125357219, UnitCelsius, "T 47.00 Deg.C"},
        {1, 1000, ModeResistance, DecoderOk, 2609.52, UnitOhm, "rOhm 2609.52 Om"},
        {1, 0, ModeResistance, DecoderOk, 5097030, UnitOhm, "rOhm 5097030.00 Om"},     // raw 0 as 1
        {1, 0, ModeDefault, DecoderOk, -273.15, UnitCelsius, "T -273.15 Deg.C"},         // beyond 500 kOhm
        {1, 1981, ModeResistance, DecoderOk, 0.25, UnitOhm, "rOhm 0.25 Om"},
        {1, 2047, ModeDefault, DecoderOk, 100000, UnitCelsius, "T 100000.00 Deg.C"},     // below 0.5 ohm
        {1, 1000, 0, DecoderUnsupportedMode, 0, 0, ""},
        {1, 1000, 3, DecoderUnsupportedMode, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sensor " << c.sensor << " raw " << c.raw << " mode " << c.mode);
        Image image = MakeImage('G', 30, c.sensor);
        // The current reading has its high byte first, unlike the words written by SetWord. Raw
        // 1000 is 0x3E8, so the bytes are FB E8, and masking to 11 bits gives 0x3E8 back.
        image[6] = static_cast<std::uint8_t>(0xF8 | c.raw >> 8);  // bits above the 11 are ignored
        image[7] = static_cast<std::uint8_t>(c.raw);
        Decoder dec(image);
        DecoderReading reading;
        // The number comes from the family's operations table and the text from the public
        // function; both must return the same status for a mode.
        EXPECT_EQ(dec.d->operations->ReadingValue(*dec.d, reading, c.mode), c.status);
        std::string text;
        EXPECT_EQ(DecoderReadingText(dec.d, text, c.mode), c.status);
        EXPECT_EQ(text, c.text);
        if (c.status != DecoderOk)
            continue;
        // Index -1 marks a current reading, apart from ring samples, which are numbered from 0.
        EXPECT_EQ(reading.sampleIndex, -1);
        ASSERT_EQ(reading.valueCount, 1);
        EXPECT_NEAR(reading.values[0], c.value, 1e-6);
        EXPECT_EQ(reading.units[0], c.unit);
    }
}

TEST(LoggerDecoder, PReadingsAndTheirSpecialValues)
{
    struct Case {
        int sensor;
        int raw;
        double value;
        const char* text;
    };
    // Ordinary values are (raw - 2) * step + low end: raw 2202 is 2200 * 0.1 - 200 = 20 on sensor
    // 1 and 2200 * 0.04 - 40 = 48 on sensor 3. Raw 0, 1 and 4095 are special: the status is still
    // DecoderOk, so a caller can recognise them just by the value or the text.
    const Case cases[] = {
        {1, 2, -200, "-200.00 \xB0"
                     "C"},
        {2, 2, -40, "-40.00 \xB0"
                    "C"},
        {3, 2, -40, "-40.00 \xB0"
                    "C"},
        {1, 2202, 20, "20.00 \xB0"
                      "C"},
        {3, 2202, 48, "48.00 \xB0"
                      "C"},
        {1, 0, -273.15, "Sensor not connected"},
        {1, 1, -273.15, "Too low"},
        {2, 4095, -380, "Too high"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sensor " << c.sensor << " raw " << c.raw);
        Image image = MakeImage('P', 55, c.sensor);
        // Twelve bits this time: 2202 is 0x89A and is stored as F8 9A, with the upper four bits
        // set to show that they are masked off.
        image[6] = static_cast<std::uint8_t>(0xF0 | c.raw >> 8);  // bits above the 12 are ignored
        image[7] = static_cast<std::uint8_t>(c.raw);
        Decoder dec(image);
        std::string text;
        EXPECT_EQ(DecoderReadingText(dec.d, text, ModeTemperature), DecoderOk);
        EXPECT_EQ(text, c.text);
        DecoderReading reading;
        EXPECT_EQ(dec.d->operations->ReadingValue(*dec.d, reading, ModeDefault), DecoderOk);
        EXPECT_NEAR(reading.values[0], c.value, 1e-9);
        EXPECT_EQ(reading.units[0], UnitCelsius);

        EXPECT_EQ(DecoderReadingText(dec.d, text, ModeResistance), DecoderUnsupportedMode);
        EXPECT_EQ(dec.d->operations->ReadingValue(*dec.d, reading, ModeResistance), DecoderUnsupportedMode);
    }
}

TEST(LoggerDecoder, IntervalFromTheStateByte)
{
    struct Case {
        int stateByte;
        int status;
        int seconds;
    };
    // The upper four bits select the interval: 1 is 1 s, 3 is 5 s, 11 is an hour and 13 is six
    // hours, while 0, 14 and 15 have none. 0x3B, 0xB8 and 0xF3 also have lower bits set, which
    // must not disturb the lookup.
    const Case cases[] = {
        {0x00, DecoderBadInterval, -1}, {0x10, DecoderOk, 1},     {0x3B, DecoderOk, 5},
        {0xB8, DecoderOk, 3600},        {0xD0, DecoderOk, 21600}, {0xE0, DecoderBadInterval, -1},
        {0xF3, DecoderBadInterval, -1},
    };
    for (const Case& c : cases) {
        Image image = MakeImage('G', 30, 1);
        image[HeaderOffset::StateByte] = static_cast<std::uint8_t>(c.stateByte);
        Decoder dec(image);
        // Rows with a bad interval expect -1 again, so a failed call must leave the output as it
        // was.
        int seconds = -1;
        EXPECT_EQ(DecoderInterval(dec.d, seconds), c.status) << c.stateByte;
        EXPECT_EQ(seconds, c.seconds) << c.stateByte;
    }
}

TEST(LoggerDecoder, CommentsSplitAtCarriageReturns)
{
    // Holds five lines. The third is empty and must keep its place, the fourth is cut from 45
    // characters to 40, and "extra" must not run into it.
    const std::string text = "First\rSecond line\r\r" + std::string(45, 'x') + "\rextra\r";
    for (int version : {30, 45}) {
        SCOPED_TRACE(version);
        const int base = version == 45 ? 54 : 36;
        Image image = MakeImage('G', version, 1, 300);
        std::copy(text.begin(), text.end(), image.begin() + base);
        // The data start also ends the comments. The text has 71 characters, so it is 107 in the
        // old layout and 125 in the new one, and both fit the single byte.
        image[HeaderOffset::DataStart] = static_cast<std::uint8_t>(base + text.size());
        Decoder dec(image);
        std::array<std::string, DecoderCommentLines> lines;
        EXPECT_EQ(DecoderComments(dec.d, lines), DecoderOk);
        EXPECT_EQ(lines[0], "First");
        EXPECT_EQ(lines[1], "Second line");
        EXPECT_EQ(lines[2], "");
        EXPECT_EQ(lines[3], std::string(40, 'x'));
    }
    // A header alone holds no comments; nothing past it is read.
    Image header = MakeImage('P', 55, 1, LoggerHeaderSize);
    header[HeaderOffset::DataStart] = 218;
    Decoder dec(header);
    // The old contents show that the call clears the lines even when it finds no comments and
    // still returns DecoderOk.
    std::array<std::string, DecoderCommentLines> lines{"old", "old", "old", "old"};
    EXPECT_EQ(DecoderComments(dec.d, lines), DecoderOk);
    EXPECT_EQ(lines, (std::array<std::string, DecoderCommentLines>{}));
}

TEST(LoggerDecoder, CountsFromTheHeaderUntilTheRingIsCounted)
{
    struct Case {
        char letter;
        int wrapByte;
        int status;
        long count;
        int wrapped;
    };
    // For G a wrap byte other than 0 means wrapped. For P the top bit means wrapped and the low
    // bits extend the 16-bit count: 0x01 gives 65536 + 1234 = 67770. Once the ring has wrapped,
    // the header cannot tell the count, and the output keeps its -1.
    const Case cases[] = {
        {'G', 0x00, DecoderOk, 1234, 0},
        {'G', 0x01, DecoderNoCount, -1, 1},
        {'G', 0x80, DecoderNoCount, -1, 1},
        {'P', 0x00, DecoderOk, 1234, 0},
        {'P', 0x01, DecoderOk, 65536 + 1234, 0},
        {'P', 0x3F, DecoderOk, 0x3F0000 + 1234, 0},
        {'P', 0x81, DecoderNoCount, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.letter << " byte 4 " << c.wrapByte);
        Image image = c.letter == 'G' ? MakeImage('G', 30, 1) : MakeImage('P', 55, 1);
        image[HeaderOffset::WrapFlag] = static_cast<std::uint8_t>(c.wrapByte);
        SetWord(image, HeaderOffset::LogCount, 1234);
        Decoder dec(image);
        long count = -1;
        EXPECT_EQ(DecoderSampleCount(dec.d, count), c.status);
        EXPECT_EQ(count, c.count);
        int wrapped = -1;
        EXPECT_EQ(DecoderWrapped(dec.d, wrapped), DecoderOk);
        EXPECT_EQ(wrapped, c.wrapped);
        // A header alone has no ring to count, so the start time and samples are not known.
        EXPECT_EQ(DecoderCountSamples(dec.d), DecoderTooShort);
        // The start time needs a counted ring even in the rows that are not wrapped, where the
        // header alone was enough for the sample count.
        DecoderTime time;
        EXPECT_EQ(DecoderStartTime(dec.d, time), DecoderNoCount);
        int status = -1;
        EXPECT_TRUE(ReadAll(dec.d, status).empty());
        EXPECT_EQ(status, DecoderNoCount);
    }
}

TEST(LoggerDecoder, GRingOfSplitAndTwoChannelPackets)
{
    BitWriter stream;
    // The walk skips bytes until it meets two zeros, then reads packets. The samples add up to 1 +
    // 2 + 1 + 1 + 1 = 6; the status packets and the cut-off one add none, and being cut off is not
    // an error.
    stream.Bytes({0x55, 0x00, 0x00})  // junk before the sync pair
        .G(1000, 0, 0)                  // one sample
        .G(1000, 1, 1500)               // split: two samples
        .G(1000, 0, 1500)               // two channels
        .G(500, 0, 15)                  // raw2 below 16: one channel
        .Bytes({0x03, 0xAB, 0x06, 0x00, 0x00})  // status packets
        .G(1500, 0, 0)
        .Bytes({0x80});  // a packet cut off by the end of the ring
    Image image = WithRing(GLogger(), stream.Result());
    image[HeaderOffset::StateByte] = 0x20;
    // Year counted from 1900, then month, day, hour, minute and second: 124 is 2024, and month 5
    // is May with no shift.
    const std::uint8_t start[6] = {124, 5, 17, 8, 30, 0};
    std::copy(std::begin(start), std::end(start), image.begin() + HeaderOffset::StartTime);
    Decoder dec(image);

    // Until this succeeds, DecoderSampleCount reports the header's count, which is 0 in this
    // image; afterwards it reports what the walk found.
    EXPECT_EQ(DecoderCountSamples(dec.d), DecoderOk);
    long count = 0;
    EXPECT_EQ(DecoderSampleCount(dec.d, count), DecoderOk);
    EXPECT_EQ(count, 6);

    int status = -1;
    const std::vector<Sample> samples = ReadAll(dec.d, status);
    EXPECT_EQ(status, DecoderOk);
    const double t1000 = 21.67505082259089, t1500 = 46.99887125357219, t500 = -0.9175166169162026;
    // A split packet yields two samples of one value, a two-channel packet one sample of two
    // values, so the fourth entry alone has a pair.
    const std::vector<std::vector<double>> expected = {{t1000}, {t1000}, {t1500}, {t1000, t1500}, {t500}, {t1500}};
    ASSERT_EQ(samples.size(), expected.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        EXPECT_EQ(samples[i].index, static_cast<int>(i));
        // Must stop the test on a mismatch, since the loop below indexes both vectors by the
        // expected size.
        ASSERT_EQ(samples[i].values.size(), expected[i].size()) << i;
        for (std::size_t v = 0; v < expected[i].size(); ++v)
            EXPECT_NEAR(samples[i].values[v], expected[i][v], 1e-9) << i;
    }
    // Reading again starts over.
    EXPECT_EQ(ReadAll(dec.d, status).front().index, 0);

    DecoderTime time;
    EXPECT_EQ(DecoderStartTime(dec.d, time), DecoderOk);
    EXPECT_EQ(time.year, 2024);
    EXPECT_EQ(time.month, 5);
    EXPECT_EQ(time.day, 17);
    EXPECT_EQ(time.hour, 8);
    EXPECT_EQ(time.minute, 30);
}

TEST(LoggerDecoder, PRingOfRepeatsDeltasAndSingles)
{
    BitWriter stream;
    // The upper four bits of a head choose the packet. A delta has its sign in the top bit, 1 for
    // plus, and its size in the other two, and applies to the sample before it: from 2202, 101
    // gives 2203, 010 gives 2201 and 111 gives 2204. Both 000 and 100 repeat the value. The eight
    // deltas fill 24 bits, so the next head starts on a byte border.
    stream.Bytes({0x00, 0x00})
        .Put(1, 4).Put(2202, 12)   // nine samples of 2202
        .Put(3, 4).Put(2202, 12)   // 2202 and eight 3-bit deltas
        .Put(0b101, 3).Put(0b010, 3).Put(0b111, 3).Put(0b000, 3)
        .Put(0b100, 3).Put(0b011, 3).Put(0b110, 3).Put(0b001, 3)
        .Put(14, 4).Put(2300, 12)  // one sample
        .Put(9, 4).Put(1234, 12)   // not a valid head: skipped
        .Put(0, 4).Put(4, 4).Put(0xBEEF, 16);  // status with a 16-bit argument
    Image image = WithRing(PLogger(), stream.Result());
    image[HeaderOffset::WrapFlag] = 0x01;  // count bits only: not wrapped
    Decoder dec(image);

    EXPECT_EQ(DecoderCountSamples(dec.d), DecoderOk);
    long count = 0;
    EXPECT_EQ(DecoderSampleCount(dec.d, count), DecoderOk);
    // 9 repeats, 1 + 8 from the delta packet and 1 single. The count made by the walk replaces the
    // 65536 that the header alone would give with wrap byte 0x01.
    EXPECT_EQ(count, 19);

    int status = -1;
    const std::vector<Sample> samples = ReadAll(dec.d, status);
    EXPECT_EQ(status, DecoderOk);
    // Nine repeats plus the starting value of the delta packet, which is a sample itself.
    std::vector<int> raws(10, 2202);
    for (int v : {2203, 2201, 2204, 2204, 2204, 2201, 2203, 2202, 2300})
        raws.push_back(v);
    ASSERT_EQ(samples.size(), raws.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        ASSERT_EQ(samples[i].values.size(), 1u);
        EXPECT_NEAR(samples[i].values[0], (raws[i] - 2) * 0.1 - 200, 1e-9) << i;
    }
}

TEST(LoggerDecoder, WrappedRingStartsAtTheWritePointer)
{
    // Fixes the local time zone, so the calendar time expected at the end does not depend on the
    // machine running the test.
    setenv("TZ", "UTC", 1);
    tzset();
    BitWriter stream;
    stream.Bytes({0x00, 0x00}).G(1000, 0, 0).G(1000, 1, 1500).G(500, 0, 0);
    const Image& s = stream.Result();  // 11 bytes, six before the end of memory
    Image image = GLogger();
    std::fill(image.begin() + 40, image.end(), 0xFF);  // old samples, no sync pair
    // The first six bytes are the sync pair, one whole packet and the first byte of the split
    // packet. Its other two bytes follow at 40, so the walk must join a packet across the end of
    // memory and go on at the data start, not at 0.
    std::copy(s.begin(), s.begin() + 6, image.begin() + MemorySize - 6);
    std::copy(s.begin() + 6, s.end(), image.begin() + 40);
    std::fill(image.begin() + 45, image.begin() + 60, 0x00);  // status packets, the last cut off
    // In a wrapped ring this is both the oldest byte, where the walk begins, and the place where
    // it ends after passing the end of memory.
    SetWord(image, HeaderOffset::WritePointer, 60);
    image[HeaderOffset::WrapFlag] = 1;
    image[HeaderOffset::StateByte] = 0xB8;  // one hour, wrap mode
    SetWord(image, HeaderOffset::DelayCounter, 20);
    const std::uint8_t last[6] = {124, 3, 1, 2, 0, 10};  // 2024-03-01 02:00:10
    std::copy(std::begin(last), std::end(last), image.begin() + HeaderOffset::LastTime);
    Decoder dec(image);

    EXPECT_EQ(DecoderCountSamples(dec.d), DecoderOk);
    long count = 0;
    EXPECT_EQ(DecoderSampleCount(dec.d, count), DecoderOk);
    EXPECT_EQ(count, 4);
    int status = -1;
    const std::vector<Sample> samples = ReadAll(dec.d, status);
    ASSERT_EQ(samples.size(), 4u);
    // The last sample lies behind the seam, so it comes out right only if the packet cut in two
    // was put together correctly.
    EXPECT_NEAR(samples[3].values[0], -0.9175166169162026, 1e-9);

    // Four hours before the last time, 20 s of delay counter later: across the leap day.
    DecoderTime time;
    // A wrapped ring has its start computed backwards: 4 samples of 3600 s before 02:00:10 is
    // 22:00:10 on 29 February, and 20 s more gives 22:00:30. A wrong count or interval would
    // therefore move the start time.
    EXPECT_EQ(DecoderStartTime(dec.d, time), DecoderOk);
    EXPECT_EQ(time.year, 2024);
    EXPECT_EQ(time.month, 2);
    EXPECT_EQ(time.day, 29);
    EXPECT_EQ(time.hour, 22);
    EXPECT_EQ(time.minute, 0);
    EXPECT_EQ(time.second, 30);
}

TEST(LoggerDecoder, RingsThatCannotBeWalked)
{
    struct Case {
        const char* what;
        int wrapByte;
        int writePointer;
        std::size_t imageSize;
        int status;
    };
    // The data starts at 40, so a write pointer of 30 lies before it. The last row makes the image
    // two bytes longer than the memory, so that the write pointer, still inside the image, is
    // refused for passing the memory and not for a short image.
    const Case cases[] = {
        {"image short of the memory", 0, 60, MemorySize - 1, DecoderTooShort},
        {"wrapped, image short of the memory", 1, 60, MemorySize - 1, DecoderTooShort},
        {"write pointer before the data", 0, 30, MemorySize, DecoderDamaged},
        {"write pointer past the memory", 1, 40000, MemorySize, DecoderDamaged},
        {"unwrapped past the memory", 0, MemorySize + 1, MemorySize + 2, DecoderDamaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Image image = GLogger();
        image.resize(c.imageSize);
        image[HeaderOffset::WrapFlag] = static_cast<std::uint8_t>(c.wrapByte);
        SetWord(image, HeaderOffset::WritePointer, c.writePointer);
        Decoder dec(image);
        EXPECT_EQ(DecoderCountSamples(dec.d), c.status);
    }

    // A status packet of an unknown code is a damaged stream.
    BitWriter stream;
    stream.Bytes({0x00, 0x00}).G(1000, 0, 0).Bytes({0x05, 0x00});
    Decoder dec(WithRing(GLogger(), stream.Result()));
    EXPECT_EQ(DecoderCountSamples(dec.d), DecoderDamaged);
    long count = -1;
    // A failed walk does not turn this into an error: the call falls back to the header's count,
    // so a caller has to check the status of DecoderCountSamples itself.
    EXPECT_EQ(DecoderSampleCount(dec.d, count), DecoderOk);
    EXPECT_EQ(count, 0);  // from the header: the failed pass counted nothing
}

TEST(LoggerDecoder, AlarmsDecodeWithTheFamilyConversion)
{
    struct Case {
        char letter;
        int version;
        int raw1;
        double value1;
    };
    // Alarm thresholds do not use quite the same scale as current readings: for P, 2200 * 0.1 -
    // 200 is 20.0, while a current reading needs raw 2202 for the same 20 degrees.
    const Case cases[] = {
        {'G', 30, 1000, 21.67505082259089},  // no 0.15 offset
        {'P', 55, 2200, 20.0},               // no offset of 2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.letter);
        Image image = MakeImage(c.letter, c.version, 1);
        // 0x40 sets alarm 1, 0x04 marks it triggered and 0x01 says that some alarm is set. 0x10 is
        // clear, which makes it a "below" alarm.
        image[37] = 0x45;  // alarm 1 below, triggered; alarm 2 not set
        SetWord(image, 38, c.raw1);
        SetWord(image, 42, 15);
        Decoder dec(image);
        AlarmSettings alarms;
        alarms.alarm[1].value = 99;
        alarms.alarm[1].unit = 77;
        EXPECT_EQ(DecoderAlarms(dec.d, alarms), DecoderOk);
        EXPECT_EQ(alarms.alarm[0].kind, AlarmKindBelow);
        EXPECT_EQ(alarms.alarm[0].triggered, 1);
        EXPECT_EQ(alarms.alarm[0].minutes, 15);
        EXPECT_EQ(alarms.alarm[0].unit, UnitCelsius);
        EXPECT_NEAR(alarms.alarm[0].value, c.value1, 1e-9);
        EXPECT_EQ(alarms.alarm[1].kind, AlarmKindNone);
        EXPECT_EQ(alarms.alarm[1].value, 99);  // an unset alarm keeps what it had
        EXPECT_EQ(alarms.alarm[1].unit, 77);

        // One byte short of the alarm block: the decoder can still be created, but the alarms are
        // refused.
        Decoder header(Image(image.begin(), image.begin() + AlarmHeaderSize - 1));
        EXPECT_EQ(DecoderAlarms(header.d, alarms), DecoderTooShort);
    }
}

TEST(LoggerDecoder, AlarmThresholdsToRaw)
{
    struct Case {
        const char* what;
        char letter;
        int version;
        int sensor;
        double values[2];
        int types[2];
        int status;
        int raw[2];
    };
    // For P the exact raw value is (value - low end) / step, and 20.05 on sensor 1 gives 2200.5:
    // Min rounds down to 2200, Max up to 2201. G rounds the other way. 6353.45 gives 65534.5 and
    // just fits as 65535, while 7000.05 gives 72000.5 and does not. An alarm that is not set
    // cannot fail: a threshold with no usable raw value is stored as 0.
    const Case cases[] = {
        {"P low end", 'P', 55, 3, {-40, -40}, {AlarmMin, AlarmMax}, DecoderOk, {0, 0}},
        {"P between steps", 'P', 55, 1, {20.05, 20.05}, {AlarmMin, AlarmMax}, DecoderOk, {2200, 2201}},
        {"P 16 bits", 'P', 55, 1, {6353.45, 0.05}, {AlarmMax, AlarmNone}, DecoderOk, {65535, 2001}},
        {"P beyond 16 bits", 'P', 55, 1, {7000.05, 0.05}, {AlarmMax, AlarmNone}, DecoderBadThreshold, {11, 22}},
        {"P below 0", 'P', 55, 1, {-200.15, 0.05}, {AlarmMin, AlarmNone}, DecoderBadThreshold, {11, 22}},
        {"unset beyond 16 bits", 'P', 55, 1, {0.05, 7000.05}, {AlarmMax, AlarmNone}, DecoderOk, {2001, 0}},
        {"G between steps", 'G', 30, 1, {25, 25}, {AlarmMin, AlarmMax}, DecoderOk, {1076, 1075}},
        {"G near 0 K", 'G', 30, 2, {-273, -273}, {AlarmMin, AlarmMax}, DecoderOk, {2048, 2048}},
        {"unset without a value", 'G', 30, 1, {25, NAN}, {AlarmMin, AlarmNone}, DecoderOk, {1076, 0}},
        {"set without a value", 'P', 55, 1, {NAN, 25}, {AlarmMax, AlarmMin}, DecoderBadThreshold, {11, 22}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Decoder dec(MakeImage(c.letter, c.version, c.sensor));
        // The starting values show that a refused call writes neither result, even when just one
        // of the two thresholds is bad.
        std::uint16_t raw[2] = {11, 22};
        EXPECT_EQ(DecoderAlarmsToRaw(dec.d, raw, c.values, c.types), c.status);
        EXPECT_EQ(raw[0], c.raw[0]);
        EXPECT_EQ(raw[1], c.raw[1]);
    }
}

TEST(LoggerDecoder, BatteryVoltsAndState)
{
    struct Case {
        int raw;
        int status;
        double volts;
        int state;
    };
    // Volts are 640 / raw, so a larger raw value means a weaker battery: 160 gives 4.0 and 200
    // gives 3.2. The neighbouring rows pin the state changes: 2 begins between 160 and 159, and 1
    // between 193 and 194. Raw 0 has no quotient and is reported as damaged, with both outputs
    // left at -1.
    const Case cases[] = {
        {160, DecoderOk, 4.0, 0},     {161, DecoderOk, 3.975155, 0}, {159, DecoderOk, 4.025157, 2},
        {207, DecoderOk, 3.091787, 3}, {200, DecoderOk, 3.2, 1},      {194, DecoderOk, 3.298969, 1},
        {193, DecoderOk, 3.316062, 0}, {0, DecoderDamaged, -1, -1},
    };
    for (const Case& c : cases) {
        Image image = MakeImage('P', 55, 1);
        image[HeaderOffset::BatteryRaw] = static_cast<std::uint8_t>(c.raw);
        Decoder dec(image);
        double volts = -1;
        int state = -1;
        EXPECT_EQ(DecoderBattery(dec.d, volts, state), c.status) << c.raw;
        EXPECT_NEAR(volts, c.volts, 1e-6) << c.raw;
        EXPECT_EQ(state, c.state) << c.raw;
    }
}

}  // namespace
