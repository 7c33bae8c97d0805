/*
 * Gives the benchmarks a median and a resident-memory sampler, whose thread polls ResidentKB until
 * Stop joins it.
 */
#include "bench/BenchSupport.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>

namespace BenchSupport {

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // An even count averages the middle pair: 1, 2, 4, 10 gives 3.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

long ResidentKB()
{
    long pages = 0;
    long resident = 0;
    std::ifstream statm("/proc/self/statm");
    statm >> pages >> resident;
    // statm counts pages: with 4096-byte pages, 10 resident pages give 40 KB.
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

PeakSampler::PeakSampler(int intervalMs) : m_start(ResidentKB()), m_peak(m_start)
{
    m_thread = std::thread([this, intervalMs] {
        while (!m_stop.load()) {
            m_peak = std::max(m_peak.load(), ResidentKB());
            std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs));
        }
    });
}

PeakSampler::~PeakSampler()
{
    Stop();
}

void PeakSampler::Stop()
{
    if (m_thread.joinable()) {
        m_stop = true;
        m_thread.join();
        // One last sample catches a rise since the thread's final reading.
        m_peak = std::max(m_peak.load(), ResidentKB());
    }
}

} // namespace BenchSupport
