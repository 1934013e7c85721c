/*
 * Checks the decoders that turn the raw bytes of one sample or event item into a fixed-size
 * record. Each test builds an item byte by byte, passes it to decode_sample_item or
 * decode_event_item, and compares the returned size or error code. The result itself lands in the
 * shared data status record, whose current_item holds the decoded bytes, next to last values,
 * counters and block fields. Because that state carries over from one decode to the next, the
 * fixture clears it before each test, and several tests depend on the order of their decodes.
 */
#include "data/item_decoder.h"

#include <gtest/gtest.h>

#include <cstring>

#include "data/stream_state.h"
#include "link/link_lock.h"
#include "link/link_state.h"
#include "ocutrax/ocutrax.h"
#include "stream_builder.h"

namespace dt = ocutrax::data;
using ocutrax::test::Bytes;
using ocutrax::test::event_content;

namespace {

constexpr int16_t M = OCUTRAX_MISSING_DATA;

// The decoders run under the link lock, as the reader runs them.
class ItemDecoder : public ::testing::Test {
  protected:
    // Held as a member, the lock is taken before SetUp and kept until the fixture is destroyed.
    // SetUp does not take it itself, so a test may call SetUp again in its body.
    ocutrax::link::LinkGuard lock_{ocutrax::link::link_mutex()};
    void SetUp() override {
        // reset_data comes last because it leaves values that are not zero: a test below expects a
        // last_resolution_x of 220 without ever sending a resolution, and clearing the record
        // afterwards would wipe it.
        std::memset(&record(), 0, sizeof(data_status_record));
        dt::stream_state() = dt::StreamState{};
        dt::reset_data(false);
    }
    // A reference to the library's own record, not a copy, so a check made through it sees the
    // state after the latest decode.
    static data_status_record& record() { return ocutrax::link::data_status(); }
    // The accessors copy the record out of the byte buffer, so a returned value stays as it was
    // when a later decode overwrites current_item. They don't check the type; the caller must ask
    // for the one that was decoded.
    static sample_record sample() {
        sample_record s;
        std::memcpy(&s, record().current_item.bytes, sizeof s);
        return s;
    }
    static event_record event() {
        event_record e;
        std::memcpy(&e, record().current_item.bytes, sizeof e);
        return e;
    }
    static value_event_record value_event() {
        value_event_record v;
        std::memcpy(&v, record().current_item.bytes, sizeof v);
        return v;
    }
};

TEST_F(ItemDecoder, SampleWithEveryGroupBothEyes) {
    Bytes b;
    // 0xFFFD leaves out only bit 0x0002. The groups have no headers of their own: the flags alone
    // tell the decoder which ones follow, so the order of the lines below is part of the format.
    b.u16(0xFFFD).u32(123456);                    // both eyes, every group, both skip lists
    b.s16(1).s16(2).s16(3).s16(4);                // raw: eye 0 x y, eye 1 x y
    b.s16(11).s16(12).s16(13).s16(14);            // ref
    b.s16(5120).s16(3840).s16(5130).s16(3850);    // gaze
    b.s16(250).s16(260);                          // resolution
    b.u16(900).u16(910);                          // pupil
    b.u16(0x0102);                                // status
    b.u16(0x00FF);                                // input
    b.u16(0x0005);                                // buttons
    b.u8(0x02).s16(-7).s16(8);                    // extra: two values
    // An entry is a nonzero byte, a count of 16-bit words and the words themselves, here two; a
    // zero byte ends the list. The second list is that zero byte alone.
    b.u8(1).u8(2).u16(0xAAAA).u16(0xBBBB).u8(0);  // skip list 1
    b.u8(0);                                      // skip list 2, empty
    ASSERT_EQ(dt::decode_sample_item(b.span()), 64);
    const sample_record s = sample();
    EXPECT_EQ(s.time, 123456u);
    EXPECT_EQ(s.type, 200);
    EXPECT_EQ(s.flags, 0xFFFD);
    EXPECT_EQ(s.raw_x[0], 1);
    EXPECT_EQ(s.raw_y[0], 2);
    EXPECT_EQ(s.raw_x[1], 3);
    EXPECT_EQ(s.raw_y[1], 4);
    EXPECT_EQ(s.ref_y[1], 14);
    EXPECT_EQ(s.gaze_x[0], 5120);
    EXPECT_EQ(s.gaze_y[1], 3850);
    EXPECT_EQ(s.resolution_x, 250);
    EXPECT_EQ(s.pupil_size[1], 910);
    EXPECT_EQ(s.status, 0x0102);
    EXPECT_EQ(s.input, 0x00FF);
    EXPECT_EQ(s.buttons, 5);
    EXPECT_EQ(s.extra_type, 2);
    EXPECT_EQ(s.extra_data[0], -7);
    EXPECT_EQ(s.extra_data[1], 8);
    EXPECT_EQ(record().last_resolution_y, 260);
    EXPECT_EQ(record().last_pupil_size[0], 900);
    EXPECT_EQ(record().last_status, 0x0102);
    EXPECT_EQ(record().block_samples, 1u);
    EXPECT_EQ(dt::stream_state().item_kind, dt::item_kind::sample);
}

TEST_F(ItemDecoder, AbsentGroupsAndAbsentEyeGetTheirAbsentValues) {
    // Eye 0 and gaze only.
    Bytes b;
    // With one eye flag set, the gaze group holds two values instead of four, so the decoder has
    // to place them by eye and not simply copy four.
    b.u16(0x8000 | 0x2000 | 0x0400 | 1).u32(10).s16(100).s16(200);
    ASSERT_EQ(dt::decode_sample_item(b.span()), 64);
    const sample_record s = sample();
    EXPECT_EQ(s.gaze_x[0], 100);
    EXPECT_EQ(s.gaze_x[1], M);
    EXPECT_EQ(s.gaze_y[1], M);
    for (int e = 0; e < 2; ++e) {
        EXPECT_EQ(s.raw_x[e], M);
        EXPECT_EQ(s.raw_y[e], M);
        EXPECT_EQ(s.ref_x[e], M);
    }
    EXPECT_EQ(s.resolution_x, M);
    // Status and input are unsigned, so absent reads as 0x8000, the same bits as the signed
    // missing value. Buttons and the extra type read as 0 instead.
    EXPECT_EQ(s.status, 0x8000);
    EXPECT_EQ(s.input, 0x8000);
    EXPECT_EQ(s.buttons, 0);
    EXPECT_EQ(s.extra_type, 0);
    EXPECT_EQ(record().last_resolution_x, 220) << "an absent group leaves the last values";
}

TEST_F(ItemDecoder, DeltaTimesAddToThePreviousSample) {
    Bytes full;
    full.u16(0x8000 | 0x2000 | 1).u32(1000);
    ASSERT_EQ(dt::decode_sample_item(full.span()), 64);
    Bytes delta;
    // Without 0x2000 the time is one byte to be added to the time of the sample decoded before.
    // Decoding the same bytes twice therefore gives 1004 and then 1008.
    delta.u16(0x8000 | 1).u8(4);
    ASSERT_EQ(dt::decode_sample_item(delta.span()), 64);
    EXPECT_EQ(sample().time, 1004u);
    ASSERT_EQ(dt::decode_sample_item(delta.span()), 64);
    EXPECT_EQ(sample().time, 1008u);
}

TEST_F(ItemDecoder, ExtraCountReadsAtMostEightValues) {
    Bytes eight;
    eight.u16(0x8000 | 0x2000 | 0x0010 | 1).u32(1).u8(0x1A);
    for (int16_t i = 0; i < 8; ++i) {
        eight.s16(i);
    }
    ASSERT_EQ(dt::decode_sample_item(eight.span()), 64);
    EXPECT_EQ(sample().extra_type, 0x1A);
    EXPECT_EQ(sample().extra_data[7], 7);

    // The count byte is unchanged, so the decoder again stops after eight values. The last two
    // then lie as four unread bytes behind the sample, and leftover bytes make the item an error.
    Bytes ten = eight;
    ten.s16(8).s16(9);  // sent, but the count byte allows only eight
    EXPECT_EQ(dt::decode_sample_item(ten.span()), -2);
}

TEST_F(ItemDecoder, SampleErrors) {
    Bytes not_sample;
    // Bit 0 marks an item as a sample. It is clear here, which gives -1, the code for the wrong
    // kind of item, as opposed to -2 for a malformed one.
    not_sample.u16(0x8000 | 0x2000).u32(1);
    EXPECT_EQ(dt::decode_sample_item(not_sample.span()), -1);

    Bytes truncated;
    truncated.u16(0xC000 | 0x2000 | 0x0400 | 1).u32(1).s16(1).s16(2).s16(3);  // eye 1's y missing
    EXPECT_EQ(dt::decode_sample_item(truncated.span()), -2);
    // An item that fails to decode is not counted in the block.
    EXPECT_EQ(record().block_samples, 0u);

    Bytes unterminated_skip;
    // The single entry is complete, with one word, but the zero byte that should end the list is
    // missing.
    unterminated_skip.u16(0x8000 | 0x2000 | 0x0008 | 1).u32(1).u8(1).u8(1).u16(0);
    EXPECT_EQ(dt::decode_sample_item(unterminated_skip.span()), -2);
}

TEST_F(ItemDecoder, EyeEventTagsAndReadBits) {
    // 0x4000 makes this an event of eye 1. The low bit 0x0080 is expected to appear in the read
    // field as well.
    Bytes b = event_content(OCUTRAX_END_FIXATION, 0x4000 | 0x0080);
    // Tags come in families for the start, end and average of the event. For gaze these are '(',
    // 'J' and 'h', for pupil size '0', 'Q' and 'r', for velocity '3', 'S' and 's'. Each value is
    // different, so one stored in the wrong field shows up.
    b.tag32('!', 1000).tag32('A', 1500);
    b.tag_pair(')', 1, 2).tag_pair('(', 3, 4).u8('0').u16(700).u8('3').s16(30).tag_pair('+', 5, 6);
    b.tag_pair('I', 7, 8)
        .tag_pair('J', 9, 10)
        .u8('Q')
        .u16(710)
        .u8('S')
        .s16(40)
        .tag_pair('K', 11, 12);
    b.tag_pair('i', 13, 14).tag_pair('h', 15, 16).u8('r').u16(720).u8('s').s16(50);
    b.u8(0x93).s16(2500).u8(0xB4).u16(0x0042);
    b.u8('V').u16(9).u8('^').u16(1).u8('U').u16(2);  // unused tags, skipped by width
    b.end();
    ASSERT_EQ(dt::decode_event_item(b.span()), 68);
    const event_record e = event();
    EXPECT_EQ(e.type, OCUTRAX_END_FIXATION);
    EXPECT_EQ(e.eye, 1);
    EXPECT_EQ(e.time, 1500u) << "an end event's time is its end time";
    EXPECT_EQ(e.start_time, 1000u);
    EXPECT_EQ(e.end_time, 1500u);
    EXPECT_EQ(e.start_ref_y, 2);
    EXPECT_EQ(e.start_gaze_x, 3);
    EXPECT_EQ(e.start_pupil, 700);
    EXPECT_EQ(e.start_velocity, 30);
    EXPECT_EQ(e.start_resolution_y, 6);
    EXPECT_EQ(e.end_gaze_y, 10);
    EXPECT_EQ(e.end_resolution_x, 11);
    EXPECT_EQ(e.avg_gaze_x, 15);
    EXPECT_EQ(e.avg_pupil, 720);
    EXPECT_EQ(e.avg_velocity, 50);
    EXPECT_EQ(e.peak_velocity, 2500);
    EXPECT_EQ(e.status, 0x0042);
    EXPECT_EQ(record().last_status, 0x0042);
    // The read field collects bits for the tags that were found, starting from the low bits of the
    // event's own word. Several tags share bits, and together they come to 0x3FFF.
    const uint16_t read = 0x0080 | 0x0001 | 0x0040 | 0x0808 | 0x0408 | 0x0081 | 0x0101 | 0x0201 |
                          0x0810 | 0x1010 | 0x0082 | 0x0102 | 0x0202 | 0x0820 | 0x0420 | 0x0084 |
                          0x0104 | 0x2000;
    EXPECT_EQ(e.read, read);
    EXPECT_EQ(record().block_events, 1u);
}

TEST_F(ItemDecoder, EyeEventDefaults) {
    // An end fixation with only 'A': the start time follows the end time; unsent fields missing.
    Bytes b = event_content(OCUTRAX_END_FIXATION, 0x8000);
    b.tag32('A', 5000).end();
    ASSERT_EQ(dt::decode_event_item(b.span()), 68);
    event_record e = event();
    EXPECT_EQ(e.time, 5000u);
    EXPECT_EQ(e.start_time, 5000u);
    EXPECT_EQ(e.end_time, 5000u);
    EXPECT_EQ(e.eye, 0);
    EXPECT_EQ(e.avg_gaze_x, M);
    EXPECT_EQ(e.status, 0x8000);
    // Only the bit of 'A' is set: the start time filled in from the end time does not count as
    // read, nor does the eye flag 0x8000 appear.
    EXPECT_EQ(e.read, 0x0040);

    // A start event keeps 'A' out of its time; no eye bits give eye -1.
    Bytes start = event_content(OCUTRAX_START_SACCADE);
    start.tag32('A', 70).end();
    ASSERT_EQ(dt::decode_event_item(start.span()), 68);
    e = event();
    EXPECT_EQ(e.time, 0u);
    EXPECT_EQ(e.eye, -1);
}

struct BlockCase {
    const char* name;
    int type;
    // Only the tags under test; the test puts the event header before them and the end tag after
    // them.
    Bytes tags;
    void (*check)(const data_status_record&);
};

TEST_F(ItemDecoder, BlockControlTags) {
    // The same tag means different things by event type: 'A' is a rate in a sample block start
    // (15) but a time in an end (16), and 0xB4 holds sample flags in 15 but event data flags in
    // 17. The rate is a whole division by 6553, so 3276500 gives 500 and 6552 gives 0. The second
    // auxiliary value is kept up to 10000; 0 and 10001 both become 1.
    const BlockCase cases[] = {
        {"rate from A", 15, Bytes{}.tag32('A', 500u * 6553u),
         [](const data_status_record& r) { EXPECT_EQ(r.rate_value, 500); }},
        {"rate below one", 15, Bytes{}.tag32('A', 6552),
         [](const data_status_record& r) { EXPECT_EQ(r.rate_value, 0); }},
        {"A of an end is the block time", 16, Bytes{}.tag32('A', 777),
         [](const data_status_record& r) { EXPECT_EQ(r.block_time, 777u); }},
        {"K gives mode data", 15, Bytes{}.tag_pair('K', 0x0123, 0x7777),
         [](const data_status_record& r) { EXPECT_EQ(r.block_mode_data, 0x8123); }},
        {"K outside starts is skipped", 16, Bytes{}.tag_pair('K', 0x0123, 0).tag32('!', 9),
         [](const data_status_record& r) {
             // In an end event 'K' has no effect, but its four bytes must still be stepped over,
             // or the '!' after it would not be found and block_time would not become 9.
             EXPECT_EQ(r.block_mode_data, 0);
             EXPECT_EQ(r.block_time, 9u);
         }},
        {"aux 2 of 0", 15, Bytes{}.tag16(0x93, 0),
         [](const data_status_record& r) { EXPECT_EQ(r.aux_value_2, 1); }},
        {"aux 2 above 10000", 17, Bytes{}.tag16(0x93, 10001),
         [](const data_status_record& r) { EXPECT_EQ(r.aux_value_2, 1); }},
        {"aux 2 in range", 18, Bytes{}.tag16(0x93, 10000),
         [](const data_status_record& r) { EXPECT_EQ(r.aux_value_2, 10000); }},
        {"prescalers and aux 1", 17, Bytes{}.tag16('0', 100).tag16('Q', 50).tag16('V', 3),
         [](const data_status_record& r) {
             EXPECT_EQ(r.position_prescaler, 100);
             EXPECT_EQ(r.velocity_prescaler, 50);
             EXPECT_EQ(r.aux_value_1, 3);
         }},
        {"sample flags and eyes", 15, Bytes{}.tag16(0xB4, 0x8000 | 0x0400).tag16('r', 4),
         [](const data_status_record& r) {
             EXPECT_EQ(r.sample_data_flags, 0x8400);
             EXPECT_EQ(r.block_eye0, 1);
             EXPECT_EQ(r.block_eye1, 0);
             EXPECT_EQ(r.block_param, 4);
         }},
        {"event type flags exchange bits 14 and 15", 17,
         Bytes{}.tag16('U', 0x4001).tag16(0xB4, 0x0202),
         [](const data_status_record& r) {
             // 0x4001 arrives with bit 14 set and is stored with bit 15 set instead, giving
             // 0x8001. After the exchange 0x8000 stands for eye 0, as it does in the sample flags.
             EXPECT_EQ(r.event_type_flags, 0x8001);
             EXPECT_EQ(r.block_eye0, 1);
             EXPECT_EQ(r.block_eye1, 0);
             EXPECT_EQ(r.event_data_flags, 0x0202);
         }},
        {"counted bytes skipped", 15, Bytes{}.counted("abc").tag16('0', 20),
         [](const data_status_record& r) { EXPECT_EQ(r.position_prescaler, 20); }},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case from a cleared record, since block fields set by one case would
        // otherwise still be there in the next.
        SetUp();
        Bytes b = event_content(c.type);
        Bytes tags = c.tags;
        for (uint8_t byte : tags.bytes()) {
            b.u8(byte);
        }
        b.end();
        EXPECT_EQ(dt::decode_event_item(b.span()), 736);
        c.check(record());
    }
}

TEST_F(ItemDecoder, BlockStartsCountBlocksOnlyFromNoOpenBlock) {
    Bytes sample_start = event_content(15);
    sample_start.tag_pair('K', 1, 0).end();
    ASSERT_EQ(dt::decode_event_item(sample_start.span()), 736);
    EXPECT_EQ(record().in_sample_block, 1);
    EXPECT_EQ(record().block_count, 1u);
    EXPECT_EQ(record().new_block, 1);

    // The sample block is still open, so this start opens no new block: new_block falls back to 0
    // and the count stays at 1.
    Bytes event_start = event_content(17);
    event_start.end();
    ASSERT_EQ(dt::decode_event_item(event_start.span()), 736);
    EXPECT_EQ(record().in_event_block, 1);
    EXPECT_EQ(record().block_mode_data, 0) << "every block start clears the mode data";
    EXPECT_EQ(record().new_block, 0);

    // Closes only the sample block. The event block stays open, which is what keeps the next
    // sample start from being counted.
    Bytes sample_end = event_content(16);
    sample_end.end();
    ASSERT_EQ(dt::decode_event_item(sample_end.span()), 736);
    EXPECT_EQ(record().in_sample_block, 0);
    // A sample block starting while the event block is open is no new block.
    ASSERT_EQ(dt::decode_event_item(sample_start.span()), 736);
    EXPECT_EQ(record().block_count, 1u);
    EXPECT_EQ(record().new_block, 0);
}

TEST_F(ItemDecoder, MessagesAreCutAt255Characters) {
    const std::string text(300, 'x');
    Bytes b = event_content(OCUTRAX_MESSAGE_EVENT);
    // All 300 characters must be consumed although only 255 are kept, or the end tag behind the
    // text would not be found.
    b.tag32('!', 42).counted(text).end();
    ASSERT_EQ(dt::decode_event_item(b.span()), 264);
    message_record m;
    // m is not initialised, so the zero byte that ends the text for the comparison below has to
    // come from the decoder's 264 bytes.
    std::memcpy(&m, record().current_item.bytes, 264);
    EXPECT_EQ(m.time, 42u);
    EXPECT_EQ(m.type, 24);
    EXPECT_EQ(m.length, 255);
    EXPECT_EQ(std::string(m.text), std::string(255, 'x'));
    EXPECT_EQ(dt::stream_state().item_kind, dt::item_kind::message);
}

TEST_F(ItemDecoder, ValueEvents) {
    Bytes button = event_content(OCUTRAX_BUTTON_EVENT);
    // A button event takes its value from 'V' and ignores 'U'; an input event does the reverse, as
    // the 3 and 9 below show.
    button.tag32('!', 7).tag16('V', 0x0103).tag16('U', 5).end();
    ASSERT_EQ(dt::decode_event_item(button.span()), 8);
    EXPECT_EQ(value_event().value, 0x0103);
    EXPECT_EQ(value_event().time, 7u);

    Bytes input = event_content(OCUTRAX_INPUT_EVENT);
    input.tag32('!', 8).end();
    ASSERT_EQ(dt::decode_event_item(input.span()), 8);
    EXPECT_EQ(value_event().value, 0x8000) << "an input event without 'U' has no value";
    Bytes input_u = event_content(OCUTRAX_INPUT_EVENT);
    input_u.tag16('U', 3).tag16('V', 9).end();
    ASSERT_EQ(dt::decode_event_item(input_u.span()), 8);
    EXPECT_EQ(value_event().value, 3);

    Bytes lost = event_content(OCUTRAX_LOST_DATA_EVENT);
    lost.end();
    ASSERT_EQ(dt::decode_event_item(lost.span()), 8);
    EXPECT_EQ(value_event().type, 63);
    EXPECT_EQ(value_event().value, 0);
    EXPECT_EQ(dt::stream_state().item_kind, dt::item_kind::other_event);
}

TEST_F(ItemDecoder, EventErrors) {
    Bytes sample_like;
    // Bit 0 is set, so the event decoder refuses the item as a sample, the mirror of the sample
    // decoder's -1.
    sample_like.u16(0x0701).end();
    EXPECT_EQ(dt::decode_event_item(sample_like.span()), -1);

    const Bytes cases[] = {
        event_content(OCUTRAX_END_SACCADE).tag32('!', 5),                  // no end tag
        event_content(OCUTRAX_END_SACCADE).u8('!').u16(5),                 // value cut short
        event_content(OCUTRAX_MESSAGE_EVENT).u8('^').u16(10).text("abc"),  // text cut short
        event_content(OCUTRAX_END_SACCADE).end().u8(1),                    // bytes after the end
    };
    for (const Bytes& b : cases) {
        EXPECT_EQ(dt::decode_event_item(b.span()), -2);
    }
    // The record is not cleared between the cases, so a count added by one of these failed items
    // would still show here.
    EXPECT_EQ(record().block_events, 0u);
}

}  // namespace
