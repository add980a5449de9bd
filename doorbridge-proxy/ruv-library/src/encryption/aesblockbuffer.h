#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace ruv {

/// Enciphers or deciphers one 256-byte block of the configuration channel: AES-128 in ECB mode, as the gateway
/// speaks it. Input, output and key start as zeros. A local object of one thread.
class AesBlockBuffer {
public:
    using Block = std::array<std::uint8_t, 256>;
    using Key = std::array<std::uint8_t, 16>;

    /// Fills the input from the system's secure random source.
    [[nodiscard]] bool fillRandom();
    /// The input becomes `data`, cut or padded with zeros to a whole block.
    void loadPadded(std::span<const std::uint8_t> data);
    void setKey(const Key& key) { m_key = key; }

    /// From input to output. A failure of the cipher library has been traced.
    [[nodiscard]] bool encipherAll();
    [[nodiscard]] bool decipherAll();

    const Block& input() const { return m_input; }
    const Block& output() const { return m_output; }

private:
    enum Direction { Decipher = 0, Encipher = 1 };

    bool run(Direction direction);

    Block m_input{};
    Block m_output{};
    Key m_key{};
};

} // namespace ruv
