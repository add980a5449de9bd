#include "gateway/building.h"

#include "gateway/media.h"
#include "gateway/records.h"

namespace test::gateway {

std::string toneWav(int hz, std::chrono::milliseconds length)
{
    std::string samples;
    for (int i = 0; i < kSampleRateHz * length.count() / 1000; ++i)
        samples += littleEndian(toneSample(hz, i), 2);

    const int size = static_cast<int>(samples.size());
    const std::string monoPcm16 = littleEndian(1, 2) + littleEndian(1, 2) + littleEndian(kSampleRateHz, 4) +
                                  littleEndian(2 * kSampleRateHz, 4) + littleEndian(2, 2) + littleEndian(16, 2);
    return "RIFF" + littleEndian(36 + size, 4) + "WAVEfmt " + littleEndian(16, 4) + monoPcm16 + "data" +
           littleEndian(size, 4) + samples;
}

Building::Building()
{
    for (int number = 1; number <= 10; ++number) {
        ringTones.push_back({number, number == 1 ? "Gong" : number == 2 ? "Chime" : "NULL"});
        melodies[number] = toneWav(melodyHz(number));
    }
}

} // namespace test::gateway
