#include "safeguard_bridge.h"

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <memory>

#include "devices/adaptor_simulator.h"
#include "devices/memory_device.h"
#include "fake_adaptor.h"

namespace ZKEL {
namespace {

constexpr unsigned Memory = 32768;

// The commands of one random read of `pages` pages at page p of the EEPROM at 0xA0.
Bytes RandomRead(unsigned char p, unsigned char pages)
{
    return {0x04, 0x00, p, 0x09, 0x0A, 0xA0, 0x0A, p, 0x0A, 0x00, 0x09, 0x0A, 0xA1, 0x0F, pages, 0x08};
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A logger's EEPROM that a test may change just before any read begins, as a running logger
// writes while it is read. Reads are counted from 0 in the order they address the memory.
class LoggerMemory : public sim::SimI2CDevice {
public:
    sim::MemoryDevice eeprom{sim::MemoryLayout{}};
    std::function<void(int read, std::vector<std::uint8_t>& bytes)> beforeRead;
    int reads = 0;

    bool Select(std::uint8_t addressByte) override
    {
        const bool read = (addressByte & 0xFF) == 0xA1;
        if (read && beforeRead)
            beforeRead(reads, eeprom.Bytes());
        reads += read ? 1 : 0;
        return eeprom.Select(addressByte);
    }
    bool Write(std::uint8_t byte) override { return eeprom.Write(byte); }
    std::uint8_t Read(bool masterAcks) override { return eeprom.Read(masterAcks); }
};

std::vector<int> reports;
void Report(int value)
{
    reports.push_back(value);
}

// A logger on the simulated adaptor, reached through the logger object.
class LoggerDownload : public ::testing::Test {
protected:
    void SetUp() override
    {
        reports.clear();
        for (unsigned i = 0; i < Memory; ++i)
            memory.eeprom.Bytes()[i] = static_cast<std::uint8_t>(i * 13 + (i >> 8));
        SetWritePointer(0x1234);
        simulator.Bus().Attach(memory);
        adaptor.simulator = &simulator;
    }

    void SetWritePointer(unsigned pointer)
    {
        memory.eeprom.Bytes()[9] = static_cast<std::uint8_t>(pointer);
        memory.eeprom.Bytes()[10] = static_cast<std::uint8_t>(pointer >> 8);
    }

    Bytes Image() { return {memory.eeprom.Bytes().begin(), memory.eeprom.Bytes().end()}; }

    sim::AdaptorSimulator simulator;
    LoggerMemory memory;
    FakeAdaptor adaptor;
    std::unique_ptr<ZKELLogger> logger{ZKELCreateZKELLogger(&adaptor)};
    Bytes image = Bytes(Memory);
};

TEST_F(LoggerDownload, ReadHeaderIsOneNarrowPageRead)
{
    EXPECT_TRUE(logger->ReadHeader(image.data()));
    ASSERT_EQ(adaptor.transactions.size(), 1u);
    EXPECT_EQ(adaptor.transactions[0].commands, Concat({{0x03, 0x54}, RandomRead(0, 1)}));
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + 256, memory.eeprom.Bytes().begin()));
}

TEST_F(LoggerDownload, DownloadReadsWidePiecesThenTheSafeguardReadAndReports)
{
    memory.eeprom.Bytes()[15] = 0x03;  // logger keeps its own last time
    EXPECT_TRUE(logger->Download(image.data(), Report));
    EXPECT_EQ(image, Image());
    EXPECT_EQ(reports, (std::vector<int>{34304, 0, 6144, 12288, 18432, 24576, 30720, 32768, 34304}));

    ASSERT_EQ(adaptor.transactions.size(), 1u + 6 + 1);
    EXPECT_EQ(adaptor.transactions[1].commands, Concat({{0x03, 0xD4}, RandomRead(0x00, 24)}));
    EXPECT_EQ(adaptor.transactions[6].commands, Concat({{0x03, 0xD4}, RandomRead(0x78, 8)}));
    // Pointer 0x1234: the two pages from 0x1200, the header area, the two pages again.
    EXPECT_EQ(adaptor.transactions[7].commands,
              Concat({{0x03, 0xD4}, RandomRead(0x12, 2), RandomRead(0x00, 2), RandomRead(0x12, 2)}));
}

TEST_F(LoggerDownload, LastTimeIsStampedUnlessTheStateKeepsIt)
{
    const std::pair<unsigned char, bool> cases[] = {{0x00, true}, {0x02, true}, {0x01, false}, {0x03, false}};
    for (const auto& [state, stamped] : cases) {
        memory.eeprom.Bytes()[15] = state;
        std::fill(memory.eeprom.Bytes().begin() + 26, memory.eeprom.Bytes().begin() + 32, 0xEE);
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        ASSERT_TRUE(logger->Download(image.data(), nullptr));
        if (stamped) {
            EXPECT_EQ(image[26], local.tm_year % 256) << int(state);
            EXPECT_EQ(image[27], local.tm_mon + 1);
            EXPECT_EQ(image[28], local.tm_mday);
        } else {
            EXPECT_EQ(Bytes(image.begin() + 26, image.begin() + 32), Bytes(6, 0xEE)) << int(state);
        }
    }
}

TEST_F(LoggerDownload, SafeguardBlockStaysInsideTheMemory)
{
    struct Case {
        unsigned pointer;
        unsigned char page;
        unsigned char pages;
    };
    const Case cases[] = {{0x7E80, 0x7E, 2}, {0x7F00, 0x7F, 1}, {0x7F80, 0x7F, 1}, {0x8000, 0x7F, 1},
                          {0xFFFF, 0x7F, 1}, {0x0000, 0x00, 2}};
    for (const Case& c : cases) {
        SetWritePointer(c.pointer);
        adaptor.transactions.clear();
        EXPECT_TRUE(logger->Download(image.data(), nullptr)) << std::hex << c.pointer;
        EXPECT_EQ(adaptor.transactions.back().commands,
                  Concat({{0x03, 0xD4}, RandomRead(c.page, c.pages), RandomRead(0x00, 2), RandomRead(c.page, c.pages)}))
            << std::hex << c.pointer;
        EXPECT_EQ(image, Image());
    }
}

TEST_F(LoggerDownload, SafeguardReadReplacesHeaderAreaAndBlock)
{
    SetWritePointer(0x0100);
    // The logger writes after the pieces were read (reads 0-6) and before the safeguard read.
    memory.beforeRead = [](int read, std::vector<std::uint8_t>& bytes) {
        if (read == 7) {
            for (unsigned i = 16; i < 1024; ++i)
                bytes[i] ^= 0x5A;
        }
    };
    const Bytes before = Image();
    EXPECT_TRUE(logger->Download(image.data(), nullptr));
    const Bytes after = Image();
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + 768, after.begin())) << "header area and block";
    EXPECT_TRUE(std::equal(image.begin() + 768, image.end(), before.begin() + 768)) << "the rest as first read";
}

TEST_F(LoggerDownload, DifferingBlockCopiesAreReadAgain)
{
    // Each attempt reads block, header area, block; a change before its third read makes the
    // two copies differ. Reads 0-6 are the header and the pieces; attempts start at 7, 10, 13.
    struct Case {
        std::vector<int> changedBefore;
        bool result;
        size_t transactions;
    };
    const Case cases[] = {{{9}, true, 9}, {{9, 12}, true, 10}, {{9, 12, 15}, false, 10}};
    for (const Case& c : cases) {
        reports.clear();
        adaptor.transactions.clear();
        memory.reads = 0;
        memory.beforeRead = [&c](int read, std::vector<std::uint8_t>& bytes) {
            if (std::find(c.changedBefore.begin(), c.changedBefore.end(), read) != c.changedBefore.end())
                ++bytes[0x1234];
        };
        EXPECT_EQ(logger->Download(image.data(), Report), c.result) << c.changedBefore.size();
        EXPECT_EQ(adaptor.transactions.size(), c.transactions);
        EXPECT_EQ(reports.back(), 34304);
        // Later attempts leave the mode as it is.
        EXPECT_EQ(Bytes(adaptor.transactions.back().commands.begin(), adaptor.transactions.back().commands.begin() + 2),
                  (c.transactions == 8 ? Bytes{0x03, 0xD4} : Bytes{0x04, 0x00}));
        if (c.result) {
            EXPECT_EQ(image, Image());
        }
    }
}

TEST_F(LoggerDownload, MissingAcknowledgementEndsTheSafeguardReadAtOnce)
{
    // Replies of the safeguard transaction: mode, page, start, then the device address's acknowledgement.
    adaptor.tamper = [](size_t index, Bytes& replies) {
        if (index == 7)
            replies[3] = 0x00;
    };
    EXPECT_FALSE(logger->Download(image.data(), Report));
    EXPECT_EQ(adaptor.transactions.size(), 8u);
    EXPECT_EQ(reports.back(), 34304);
}

TEST_F(LoggerDownload, NoLoggerFailsAtTheHeaderWithoutProgress)
{
    sim::AdaptorSimulator empty;
    adaptor.simulator = &empty;
    EXPECT_FALSE(logger->Download(image.data(), Report));
    EXPECT_EQ(adaptor.transactions.size(), 1u);
    EXPECT_TRUE(reports.empty());
}

TEST_F(LoggerDownload, FailedPieceEndsTheDownload)
{
    adaptor.failing = {3};  // the header, two pieces, then the third piece fails
    Bytes untouched(Memory, 0xAB);
    image = untouched;
    EXPECT_FALSE(logger->Download(image.data(), Report));
    EXPECT_EQ(reports, (std::vector<int>{34304, 0, 6144, 12288}));
    EXPECT_TRUE(std::all_of(image.begin() + 12288, image.end(), [](unsigned char b) { return b == 0xAB; }))
        << "the failed piece leaves its part of the image alone";
}

}  // namespace
}  // namespace ZKEL
