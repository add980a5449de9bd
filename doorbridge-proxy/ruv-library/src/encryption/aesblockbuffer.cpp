#include "encryption/aesblockbuffer.h"

#include "chandle.h"
#include "tracing.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace ruv {

bool AesBlockBuffer::fillRandom()
{
    if (getentropy(m_input.data(), m_input.size()) == 0)
        return true;
    const int error = errno;
    TRACE(Error) << "no random bytes" << Trace::Value("errno", error);
    return false;
}

void AesBlockBuffer::loadPadded(std::span<const std::uint8_t> data)
{
    m_input = {};
    std::copy_n(data.begin(), std::min(data.size(), m_input.size()), m_input.begin());
}

bool AesBlockBuffer::encipherAll()
{
    return run(Encipher);
}

bool AesBlockBuffer::decipherAll()
{
    return run(Decipher);
}

bool AesBlockBuffer::run(Direction direction)
{
    const kelo::CHandle<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free> context(EVP_CIPHER_CTX_new());
    const int size = static_cast<int>(m_input.size());
    int written = 0;
    const bool done =
        context && EVP_CipherInit_ex(context.get(), EVP_aes_128_ecb(), nullptr, m_key.data(), nullptr, direction) &&
        EVP_CIPHER_CTX_set_padding(context.get(), 0) &&
        EVP_CipherUpdate(context.get(), m_output.data(), &written, m_input.data(), size) && written == size;
    if (!done)
        TRACE(Error) << "AES failed";
    return done;
}

} // namespace ruv
