#pragma once

#include <atomic>
#include <thread>
#include <vector>

// Small measuring helpers the benchmarks share.
namespace BenchSupport {

// The median of the values (0 when there are none).
double Median(std::vector<double> values);

// Resident memory of this process in KB, from /proc/self/statm.
long ResidentKB();

// Samples the resident memory while it lives; PeakKB() is the highest rise over the start.
class PeakSampler final
{
public:
    explicit PeakSampler(int intervalMs = 1);
    ~PeakSampler();
    PeakSampler(const PeakSampler &) = delete;
    PeakSampler &operator=(const PeakSampler &) = delete;

    void Stop();
    double PeakKB() const { return double(m_peak.load() - m_start); }

private:
    long m_start;
    std::atomic<long> m_peak;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace BenchSupport
