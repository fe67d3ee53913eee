// The USB adaptor as a byte stream: bytes the PC writes in, the adaptor's answers out.
#ifndef KALV_DEVICES_ADAPTOR_SIMULATOR_H
#define KALV_DEVICES_ADAPTOR_SIMULATOR_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "devices/i2c_bus.h"

namespace sim {

struct AdaptorSettings {
    std::uint8_t revision = 20;
    // The logger program's presence query: one byte outside any frame, answered with two.
    // It must not be 0x00, 0xFF or a frame header.
    std::uint8_t presenceQuery = 0x5A;
    std::array<std::uint8_t, 2> presenceAnswer{'Z', 'K'};
    std::uint8_t syncAnswer = 0x00;
};

// Faults stay in force until replaced. Positions count from the start of each transaction.
struct AdaptorFaults {
    std::optional<std::size_t> wrongEchoAt{};   // this echo byte goes out inverted
    std::optional<std::size_t> repliesCutTo{};  // at most this many reply bytes follow the echo
    bool silent = false;                      // takes every byte and answers nothing
    std::optional<std::size_t> nakWrite{};      // this write-byte command (0 = first) is refused
    // The adaptor is unplugged after sending this many bytes of the next transaction's answer
    // and answers nothing from then on.
    std::optional<std::size_t> unplugAfter{};
    // The unplug waits until this many transactions more have been answered whole.
    std::size_t transactionsBeforeUnplug = 0;
};

class AdaptorSimulator {
public:
    // Throws std::invalid_argument when the presence query could be taken for another byte.
    explicit AdaptorSimulator(const AdaptorSettings& settings = {});

    // Takes bytes the PC wrote; gives what the adaptor sends back in answer to them.
    std::vector<std::uint8_t> Feed(std::span<const std::uint8_t> bytes);

    // The bus is not locked: attach and fill devices while the PC side is idle.
    I2CBus& Bus() { return bus_; }

    // A device wired to the adaptor's pin 0x21 line (the reader's controller): while OpSetPin
    // holds that pin on, the adaptor's reads come from it instead of the bus. Not owned.
    void ConnectPin21(SimI2CDevice& device) { pin21Device_ = &device; }

    void SetFaults(const AdaptorFaults& faults);
    bool Unplugged() const;

    std::uint8_t Mode() const;  // the last mode set; kept from one transaction to the next
    std::uint16_t Page() const;  // the last page number set
    std::size_t SyncBytesSeen() const;
    std::size_t TransactionsSeen() const;  // end bytes seen, silent or not
    std::size_t BytesTaken() const;  // every byte the PC wrote
    std::size_t BytesGiven() const;  // every byte sent back
    std::vector<std::uint8_t> LastTransaction() const;  // every byte of it, headers and end byte included

private:
    std::vector<std::uint8_t> EndTransaction();
    std::vector<std::uint8_t> Execute(const std::vector<std::uint8_t>& commands);
    bool WriteByte(std::uint8_t byte, std::size_t writeIndex);
    bool Answering() const { return !faults_.silent && !unplugged_; }
    std::uint8_t ReadByte(bool masterAcks);

    const AdaptorSettings settings_;
    mutable std::mutex mutex_;
    I2CBus bus_;
    AdaptorFaults faults_;
    SimI2CDevice* pin21Device_ = nullptr;
    bool pin21On_ = false;
    bool unplugged_ = false;

    std::uint8_t mode_ = 0x00;
    std::uint16_t page_ = 0;
    std::size_t syncBytesSeen_ = 0;
    std::size_t transactionsSeen_ = 0;
    std::size_t bytesTaken_ = 0;
    std::size_t bytesGiven_ = 0;

    std::size_t frameBytesLeft_ = 0;         // command bytes still to come in the current frame
    std::vector<std::uint8_t> written_;      // the transaction so far, as the echo repeats it
    std::vector<std::uint8_t> commands_;     // its command bytes, frames joined
    std::vector<std::uint8_t> lastTransaction_;
};

}  // namespace sim

#endif
