// Reading key presses from the terminal: whole sequences, the Esc delay,
// repaints while waiting, and a terminal that goes away.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "../../platform/linux/terminal/keyboard.h"
#include "../../platform/platform.h"

namespace {

// Feeds key bytes through a pipe in place of a terminal and checks the keys that next_key and
// bios_keyboard give back. A Pipes object owns a key pipe and a wake pipe and points its own
// KeyInput at their read ends. Tests write bytes with type, some from a second thread after a
// pause, and then read keys one call at a time. The last test reads through the global key_input
// instead, so it must put that back before its pipes close.
struct Pipes {
    int keys[2];
    int wake[2];
    KeyInput input;
    Pipes(int esc_delay_ms) {
        EXPECT_EQ(pipe(keys), 0);
        EXPECT_EQ(pipe(wake), 0);
        // A read of the empty wake pipe then fails with EAGAIN instead of blocking the thread that
        // waits for keys.
        fcntl(wake[0], F_SETFL, O_NONBLOCK);
        input.fd = keys[0];
        input.wake_fd = wake[0];
        input.esc_delay_ms = esc_delay_ms;
    }
    ~Pipes() {
        for (int fd : {keys[0], keys[1], wake[0], wake[1]})
            if (fd >= 0) close(fd);
    }
    void type(const std::string& bytes) {
        ASSERT_EQ(write(keys[1], bytes.data(), bytes.size()), (ssize_t)bytes.size());
    }
    void hang_up() {
        // This is the only write end, so the reader meets end of file once the bytes already in
        // the pipe are used up. The -1 keeps the destructor from closing the same number twice.
        close(keys[1]);
        keys[1] = -1;
    }
};

void expect_key(const KeyPress& k, uint8_t scan, uint8_t ch, uint8_t shift = 0) {
    EXPECT_EQ(k.scan, scan);
    EXPECT_EQ(k.ch, ch);
    EXPECT_EQ(k.shift, shift);
}

TEST(KeyRead, SequencesAndCharactersInTheOrderTyped) {
    Pipes p(1000);
    // Four keys arrive in one write, so a call must take its own bytes alone and leave the rest
    // for the next call.
    p.type("\x1b[Ax\x1bOM\x1b[1;5B");
    expect_key(next_key(&p.input), 0x48, 0xE0);
    expect_key(next_key(&p.input), 0x2D, 'x');
    expect_key(next_key(&p.input), 0xE0, 0x0D);
    expect_key(next_key(&p.input), 0x91, 0xE0, KEY_CTRL);
}

TEST(KeyRead, LoneEscComesAfterTheDelayAndAltNeedsBothBytesAtOnce) {
    Pipes p(25);
    p.type("\x1b");
    auto start = std::chrono::steady_clock::now();
    expect_key(next_key(&p.input), 0x01, 0x1B);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));

    // ESC, then a letter well after the delay: two keys.
    p.type("\x1b");
    // 200 ms is eight times the delay of 25 ms, so the first call has to give Esc before the
    // letter exists.
    std::thread later([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        p.type("a");
    });
    expect_key(next_key(&p.input), 0x01, 0x1B);
    expect_key(next_key(&p.input), 0x1E, 'a');
    later.join();

    // ESC and the letter together: Alt with it.
    p.type("\x1b" "a");
    expect_key(next_key(&p.input), 0x1E, 0x00, KEY_ALT);
}

TEST(KeyRead, ASequenceSplitAcrossReadsStaysOneKey) {
    // The 30 ms pause is far within the 2000 ms delay, so the reader must still be waiting when
    // the rest arrives.
    Pipes p(2000);
    std::thread rest([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        p.type("5~");
    });
    p.type("\x1b[");
    expect_key(next_key(&p.input), 0x49, 0xE0);  // PgUp, not Alt-[ and "5~"
    rest.join();
}

TEST(KeyRead, RepaintsWhileWaiting) {
    Pipes p(25);
    static int repaints;
    repaints = 0;
    p.input.on_wake = [] {
        ++repaints;
        return false;
    };
    ASSERT_EQ(write(p.wake[1], "r", 1), 1);
    std::thread key([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        p.type(" ");
    });
    expect_key(next_key(&p.input), 0x39, ' ');
    key.join();
    EXPECT_EQ(repaints, 1);
}

// A wake for a new size ends the wait with no key, so that the program
// draws its screen anew; the key typed after it comes with the next read.
TEST(KeyRead, AWakeForANewSizeEndsTheWaitWithNoKey) {
    Pipes p(25);
    p.input.on_wake = [] { return true; };
    ASSERT_EQ(write(p.wake[1], "r", 1), 1);
    expect_key(next_key(&p.input), 0x00, 0x00);
    p.type(" ");
    expect_key(next_key(&p.input), 0x39, ' ');
}

TEST(KeyRead, AGoneTerminalGivesWhatWasTypedThenEsc) {
    Pipes p(5000);
    p.type("q\x1b[");
    p.hang_up();
    expect_key(next_key(&p.input), 0x10, 'q');
    expect_key(next_key(&p.input), 0x1A, 0x00, KEY_ALT);  // the unfinished ESC [ as it is
    expect_key(next_key(&p.input), 0x01, 0x1B);
    expect_key(next_key(&p.input), 0x01, 0x1B);
}

TEST(KeyRead, EscDelayFromTheEnvironment) {
    struct Case {
        const char* value;
        int ms;
    } cases[] = {{nullptr, 25}, {"", 25}, {"100", 100}, {"0", 0}, {"x5", 25}, {"5ms", 25},
                 {"99999999999999", 10000}};
    for (const Case& c : cases) EXPECT_EQ(esc_delay_from(c.value), c.ms) << (c.value ? c.value : "unset");
}

}  // namespace

namespace {

TEST(KeyboardBios, ReadGivesScanAndCharacterAndTheShiftStateFollowsTheLastKey) {
    Pipes p(25);
    // The descriptor is saved because key_input outlives this test, while p closes its pipes on
    // return.
    int saved_fd = key_input.fd;
    key_input.fd = p.keys[0];
    key_input.options = KeyOptions();
    p.type("\x1b[1;5D" "a" "\x1b[1;4B");
    struct Step {
        uint16_t ax;   // int 16h 10h
        uint8_t al12;  // then int 16h 12h: AL
        uint8_t ah12;  //                   AH: left Ctrl 01h, left Alt 02h
    } steps[] = {
        {0x73E0, KEY_CTRL, 0x01},               // Ctrl-Left
        {0x1E61, 0x00, 0x00},                   // a
        {0xA000, KEY_SHIFT | KEY_ALT, 0x02},    // Alt-Shift-Down
    };
    // The bytes of all three keys are in the pipe before the first read, so the shift state must
    // come from the key just taken, not from what has arrived. Ctrl-Left gives AX 73E0h, scan code
    // 73h in the high byte and E0h in the low one.
    for (const Step& s : steps) {
        BiosRegs r = {0x1000, 0, 0, 0};
        bios_keyboard(&r);
        EXPECT_EQ(r.ax, s.ax);
        r = {0x1200, 0, 0, 0};
        bios_keyboard(&r);
        EXPECT_EQ(reg_lo(r.ax), s.al12) << std::hex << s.ax;
        EXPECT_EQ(reg_hi(r.ax), s.ah12) << std::hex << s.ax;
    }
    key_input.fd = saved_fd;
    // Bytes or a count left behind would reach whichever test uses key_input next.
    key_input.pending.clear();
    key_input.length = 0;
}

}  // namespace
