/*
 * Creates a pseudo-terminal pair, publishes its slave path and moves bytes through its master.
 * Without pacing, reads and writes go straight to the non-blocking master, and poll supplies the
 * waiting; once StartPacing has made a PacedLine, both are passed to that instead. An eventfd lets
 * another thread cut a wait short. HangUp sets the master descriptor to -1, which the read and
 * write loops check to know the line is gone.
 */
#include "sim/PtyTransport.h"

#include "link/SerialLine.h"
#include "sim/PacedLine.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

// Defined only in this file, so code elsewhere cannot build one, although the constructor is
// public for make_unique.
struct PtyTransport::Key {
};

namespace {
void SetError(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}

// Reads errno, so call it before anything else can change that.
std::string SystemText(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

// Raw bytes both ways from the start, before the program applies its own settings.
void MakeRaw(int fd)
{
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0)
        return;
    ::cfmakeraw(&tio);
    // CLOCAL ignores modem control lines, which a pty does not have, and CREAD enables receiving.
    tio.c_cflag |= CLOCAL | CREAD;
    ::tcsetattr(fd, TCSANOW, &tio);
}

int OpenMaster(const char* path)
{
    // O_NONBLOCK is what lets ReadSome and Write keep their own deadlines and retries; O_NOCTTY
    // keeps the pty from becoming the process's controlling terminal.
    const int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // The slave cannot be opened until the master has been unlocked.
    if (::grantpt(fd) != 0 || ::unlockpt(fd) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}
} // namespace

std::unique_ptr<PtyTransport> PtyTransport::Create(std::string* error)
{
    // Owned from the start, so the early returns below close whatever was opened through the
    // destructor.
    auto pty = std::make_unique<PtyTransport>(Key{});
    pty->wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (pty->wakeFd_ < 0) {
        SetError(error, SystemText("eventfd"));
        return nullptr;
    }
    std::string lastProblem = "no pseudo-terminal device";
    for (const char* masterPath : {"/dev/ptmx", "/dev/pts/ptmx"}) {
        const int master = OpenMaster(masterPath);
        if (master < 0) {
            lastProblem = SystemText(masterPath);
            continue;
        }
        char name[128] = {};
        if (::ptsname_r(master, name, sizeof name) == 0) {
            const int slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            if (slave >= 0) {
                pty->masterFd_ = master;
                pty->slaveFd_ = slave;
                pty->devicePath_ = name;
                break;
            }
            lastProblem = SystemText(name);
        }
        // The named slave is not visible here: hold it through the master instead and name
        // it by our own descriptor, which other processes of this user can open too.
        const int peer = ::ioctl(master, TIOCGPTPEER, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (peer >= 0) {
            const std::string path = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(peer);
            // Opened only to prove that the path works; the descriptor kept is `peer`, and the
            // path stays valid only while that one is open.
            const int check = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            if (check >= 0) {
                ::close(check);
                pty->masterFd_ = master;
                pty->slaveFd_ = peer;
                pty->devicePath_ = path;
                break;
            }
            lastProblem = SystemText(path.c_str());
            ::close(peer);
        }
        ::close(master);
    }
    // Still -1 when neither master path gave a usable slave; the error then names the last problem
    // met.
    if (pty->masterFd_ < 0) {
        SetError(error, lastProblem);
        return nullptr;
    }
    MakeRaw(pty->slaveFd_);
    return pty;
}

PtyTransport::PtyTransport(const Key&) {}

PtyTransport::~PtyTransport()
{
    // The paced line works on masterFd_, so it must end before the descriptor is closed.
    paced_.reset();
    Unlink();
    if (masterFd_ >= 0)
        ::close(masterFd_);
    if (slaveFd_ >= 0)
        ::close(slaveFd_);
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

bool PtyTransport::LinkAs(const std::string& directory, unsigned comNumber, std::string* error)
{
    Unlink();
    const std::string link = directory + "/COM" + std::to_string(comNumber);
    // The process id keeps two simulators linking the same name from using one temporary file.
    const std::string temporary = link + ".tmp" + std::to_string(::getpid());
    ::unlink(temporary.c_str());
    if (::symlink(devicePath_.c_str(), temporary.c_str()) != 0) {
        SetError(error, SystemText(temporary.c_str()));
        return false;
    }
    // Renamed into place, so a reader never sees the entry missing or half made.
    if (::rename(temporary.c_str(), link.c_str()) != 0) {
        SetError(error, SystemText(link.c_str()));
        ::unlink(temporary.c_str());
        return false;
    }
    linkPath_ = link;
    return true;
}

void PtyTransport::Unlink()
{
    if (linkPath_.empty())
        return;
    // Only our own link: another transport may have taken the name over since.
    char target[512] = {};
    // readlink adds no terminating zero, so the target is compared by the length it returns.
    const ssize_t n = ::readlink(linkPath_.c_str(), target, sizeof target - 1);
    if (n > 0 && devicePath_ == std::string(target, static_cast<size_t>(n)))
        ::unlink(linkPath_.c_str());
    linkPath_.clear();
}

// Reads before looking at the clock, so bytes already waiting are delivered even when the deadline
// has passed. An empty result can mean the time ran out, an interrupt, a read error or a line that
// was hung up.
std::vector<uint8_t> PtyTransport::ReadSome(size_t max, Clock::time_point deadline)
{
    std::vector<uint8_t> bytes;
    if (masterFd_ < 0 || max == 0)
        return bytes;
    if (paced_)
        return paced_->ReadSome(max, deadline);
    for (;;) {
        bytes.resize(max);
        const ssize_t n = ::read(masterFd_, bytes.data(), max);
        if (n > 0) {
            bytes.resize(static_cast<size_t>(n));
            return bytes;
        }
        bytes.clear();
        if (n < 0 && errno == EINTR)
            continue;
        // EIO is how a Linux master reports that no slave is open; it counts as no data yet, since
        // a program may still open the port.
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EIO)
            return bytes;
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero())
            return bytes;
        pollfd fds[2] = {{masterFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        // A master whose slave is closed reports POLLHUP at once; look again soon instead.
        const int timeout = static_cast<int>(
            std::min<int64_t>(std::chrono::ceil<std::chrono::milliseconds>(left).count(), 20));
        // Rounding up makes 0.3 ms left a wait of 1 ms; rounded down to 0, the loop would spin
        // until the deadline.
        const int r = ::poll(fds, 2, timeout);
        if (r > 0 && fds[1].revents) {
            uint64_t count;
            // One read resets the eventfd counter, so several interrupts before it end only one
            // wait.
            [[maybe_unused]] auto drained = ::read(wakeFd_, &count, sizeof count);
            return bytes;
        }
        // Poll returns at once for as long as the hang-up lasts, so this pause keeps the loop from
        // using a whole core.
        if (r > 0 && (fds[0].revents & POLLHUP) && !(fds[0].revents & POLLIN))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::vector<uint8_t> PtyTransport::ReadExactly(size_t count, Clock::time_point deadline)
{
    std::vector<uint8_t> bytes;
    while (bytes.size() < count && Clock::now() < deadline && masterFd_ >= 0) {
        // Asks only for the remainder: with 5 of 8 bytes in hand, the next read takes at most 3.
        const std::vector<uint8_t> more = ReadSome(count - bytes.size(), deadline);
        if (more.empty() && Clock::now() < deadline)
            break; // interrupted
        bytes.insert(bytes.end(), more.begin(), more.end());
    }
    return bytes;
}

bool PtyTransport::Write(const uint8_t* bytes, size_t count)
{
    // True here means the bytes were handed to the paced line, not that they have left;
    // TransmitIdle tells that.
    if (paced_ && masterFd_ >= 0) {
        paced_->Write(bytes, count);
        return true;
    }
    size_t written = 0;
    while (written < count) {
        // Checked each round because another thread may hang up while this one waits for room.
        if (masterFd_ < 0)
            return false;
        const ssize_t n = ::write(masterFd_, bytes + written, count - written);
        if (n > 0) {
            written += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // The program is not reading and the buffer is full. There is no deadline: the write goes
        // on trying until room appears or the line is hung up.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd fd{masterFd_, POLLOUT, 0};
            ::poll(&fd, 1, 20);
            continue;
        }
        return false;
    }
    return true;
}

bool PtyTransport::WritePaced(const std::vector<uint8_t>& bytes, uint32_t baudRate)
{
    if (baudRate == 0)
        baudRate = LineBaudRate();
    // With no known rate the bytes go at once, and a paced line must not be slowed twice.
    if (baudRate == 0 || paced_)
        return Write(bytes);
    // Ten bits a byte in whole microseconds: 9600 baud gives 1041, 1200 baud gives 8333.
    const auto perByte = std::chrono::microseconds(10'000'000 / baudRate);
    auto due = Clock::now();
    for (uint8_t byte : bytes) {
        // Stepped from the previous due time rather than from now, so late wake-ups do not add up
        // over a long answer.
        due += perByte;
        std::this_thread::sleep_until(due);
        if (!Write(&byte, 1))
            return false;
    }
    return true;
}

void PtyTransport::DiscardInput()
{
    if (masterFd_ >= 0)
        ::tcflush(masterFd_, TCIFLUSH);
    if (paced_)
        paced_->DiscardReceived();
}

void PtyTransport::StartPacing(LineFormat deviceFormat)
{
    // A second call changes nothing and keeps the first format.
    if (!paced_ && masterFd_ >= 0)
        paced_ = std::make_unique<PacedLine>(masterFd_, deviceFormat);
}

bool PtyTransport::TransmitIdle() const
{
    return !paced_ || paced_->TransmitIdle();
}

void PtyTransport::Interrupt()
{
    if (paced_)
        paced_->Interrupt();
    // The counter keeps the wake-up until it is read, so an interrupt sent just before a read
    // begins waiting is not lost.
    const uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wakeFd_, &one, sizeof one);
}

void PtyTransport::ClearInterrupt()
{
    if (paced_)
        paced_->ClearInterrupt();
    uint64_t count;
    // The descriptor is non-blocking, so this returns at once when no interrupt is pending.
    [[maybe_unused]] auto n = ::read(wakeFd_, &count, sizeof count);
}

void PtyTransport::HangUp()
{
    if (masterFd_ < 0)
        return;
    // Stopped while the descriptor is still open, because the paced line uses it. The exchange
    // that follows publishes -1 before the close.
    if (paced_)
        paced_->Stop(); // bytes still on the wire go with the line
    ::close(masterFd_.exchange(-1));
    // With the master gone the slave we hold only keeps the program's side in an error state;
    // let it go too.
    if (slaveFd_ >= 0) {
        ::close(slaveFd_);
        slaveFd_ = -1;
    }
}

uint32_t PtyTransport::LineBaudRate() const
{
    // The slave is asked first; after HangUp both descriptors are -1 and the rate is 0.
    if (slaveFd_ >= 0)
        return SerialLineRate(slaveFd_);
    return masterFd_ >= 0 ? SerialLineRate(masterFd_) : 0;
}
