/*
 * Builds a table of calls with fixed answers and runs each one in two ways: as a bare address with
 * raw argument slots, to see what it removes from the stack, and through its typed prototype.
 * Templates derive the slots, the declared argument count and the typed call from the function
 * pointer's own type, while the documented count is written by hand, so the two can be compared.
 * The reader's frame record is cleared before a case and must still be empty after it.
 */
#include "constant_answers.h"

#include <functional>
#include <utility>

#include "memory_helpers.h"
#include "stack_probe.h"

namespace e2e {
namespace {

// What the slots carry: numbers no call could mistake for a meaningful
// value, and for a pointer argument the address of the out-integer.
constexpr int32_t POISON = 0x5A5A0101;
// Starts the out-integer at something other than 0, so that a stored 0 can be told from no store
// at all.
constexpr int32_t UNTOUCHED = 0x77777777;

// Declared without a body: a prototype with an argument type other than the two specialised below
// fails to link until it gets a specialization.
template <typename T>
T argument(size_t index, int32_t* out);
template <>
int32_t argument<int32_t>(size_t index, int32_t*) {
    return POISON * static_cast<int32_t>(index + 1);
}
template <>
int32_t* argument<int32_t*>(size_t, int32_t* out) {
    return out;
}

// The argument as a 32-bit stack slot. A pointer is converted through intptr_t first, which keeps
// the whole address in a 32-bit build, where the slots are used for the measured call.
template <typename T>
int32_t slot(size_t index, int32_t* out) {
    if constexpr (std::is_pointer_v<T>)
        return static_cast<int32_t>(reinterpret_cast<intptr_t>(argument<T>(index, out)));
    else
        return argument<T>(index, out);
}

// One export to try. The std::function members hide the differing prototypes, so all cases fit in
// one vector.
struct ConstantCase {
    const char* name;
    size_t documented_slots;
    size_t declared_slots;
    std::function<int32_t(int32_t* out)> typed_call;
    std::function<std::vector<int32_t>(int32_t* out)> slots;
    int32_t result;
    bool stores_zero;
};

// The index sequence gives each argument type its position. For (int32_t, int32_t*) the call
// becomes call(argument<int32_t>(0, out), argument<int32_t*>(1, out)).
template <typename... A, size_t... I>
int32_t call_typed(int32_t(TAVRIX_CALL* call)(A...), int32_t* out, std::index_sequence<I...>) {
    return call(argument<A>(I, out)...);
}

template <typename... A, size_t... I>
std::vector<int32_t> slots_of(int32_t* out, std::index_sequence<I...>) {
    return {slot<A>(I, out)...};
}

// Deduces A... from the function pointer, so a changed prototype in the header changes
// declared_slots by itself and then disagrees with the number in the table.
template <typename... A>
ConstantCase answer(const char* name, size_t documented_slots, int32_t(TAVRIX_CALL* call)(A...),
                    int32_t result = RC_OK) {
    using Indexes = std::index_sequence_for<A...>;
    // True if at least one argument is a pointer; run_case then expects a 0 in the out-integer, so
    // a call that takes a pointer but stores something else does not fit this table.
    constexpr bool has_pointer = (std::is_pointer_v<A> || ...);
    return {name,
            documented_slots,
            sizeof...(A),
            [call](int32_t* out) { return call_typed(call, out, Indexes{}); },
            [](int32_t* out) { return slots_of<A...>(out, Indexes{}); },
            result,
            has_pointer};
}

// The function pointers are copied into the cases, so the library must stay loaded until the last
// case has run.
std::vector<ConstantCase> constant_cases(const Library& l) {
    return {
        answer("eral_ssf1101", 1, l.eral_ssf1101),
        answer("eral_93c46", 1, l.eral_93c46),
        answer("eral_93c46a", 1, l.eral_93c46a),
        answer("auto_pull", 1, l.auto_pull),
        answer("psnl_102", 1, l.psnl_102),
        answer("psnl_1604", 1, l.psnl_1604),
        answer("psnl_1604b", 1, l.psnl_1604b),
        answer("psnl_4404", 1, l.psnl_4404),
        answer("psnl_4406", 1, l.psnl_4406),
        answer("chk_baud", 1, l.chk_baud, 9600),
        answer("set_baud", 2, l.set_baud),
        answer("setsc_md", 2, l.setsc_md),
        answer("cpu_reset", 2, l.cpu_reset),
        answer("eswc_4406", 2, l.eswc_4406),
        answer("fakefus_102", 2, l.fakefus_102),
        answer("fakefus_1604", 2, l.fakefus_1604),
        answer("fakefus_1604b", 2, l.fakefus_1604b),
        answer("fakefus_4404", 2, l.fakefus_4404),
        answer("val_read", 2, l.val_read),
        answer("exp_dis", 3, l.exp_dis),
        answer("prd_4442", 3, l.prd_4442),
        answer("prd_4432", 3, l.prd_4432),
        answer("ser_4404", 3, l.ser_4404),
        answer("ser_102", 4, l.ser_102),
        answer("ser_1604", 4, l.ser_1604),
        answer("ser_1604b", 4, l.ser_1604b),
        answer("wesc_102", 4, l.wesc_102),
        answer("wesc_1604", 4, l.wesc_1604),
        answer("wesc_1604b", 4, l.wesc_1604b),
        answer("wesc_4404", 4, l.wesc_4404),
        answer("rdwpb_4418", 4, l.rdwpb_4418),
        answer("rdwpb_4428", 4, l.rdwpb_4428),
        answer("wrwpb_4418", 4, l.wrwpb_4418),
        answer("wrwpb_4428", 4, l.wrwpb_4428),
        answer("sam_slt_reset", 4, l.sam_slt_reset),
        answer("set_code", 4, l.set_code),
        answer("cesc_102", 5, l.cesc_102),
        answer("cesc_1604", 5, l.cesc_1604),
        answer("cesc_1604b", 5, l.cesc_1604b),
        answer("cesc_4404", 5, l.cesc_4404),
        answer("sam_slt_protocol", 6, l.sam_slt_protocol),
    };
}

// The measured call first: a call through the prototype of an export that
// removes a different number of bytes would wreck this program's stack.
// 64-bit builds measure nothing (stack_probe.h) and call the prototype alone.
void run_case(Context& ctx, const ConstantCase& c) {
    const std::string name = c.name;
    const std::string slots = std::to_string(c.documented_slots) + " arguments";
    ctx.checks.expect_eq(static_cast<int64_t>(c.declared_slots),
                         static_cast<int64_t>(c.documented_slots),
                         name + ": tavrix.h declares " + slots);
    const void* address = reinterpret_cast<const void*>(GetProcAddress(ctx.lib.module, c.name));
    // The frames are cleared only once the export is found, and a failure of either step ends this
    // case alone.
    if (!ctx.checks.expect(address != nullptr, name + " is exported") ||
        !clear_frames(ctx, ctx.reader_a))
        return;
    int32_t out = UNTOUCHED;
    const std::vector<int32_t> values = c.slots(&out);
    const std::optional<ProbedCall> probed =
        call_with_slots(address, values.data(), static_cast<int32_t>(values.size()));
    // Empty when nothing was measured; the case then goes straight to the typed call.
    if (probed) {
        // A wrong count ends the case here, before the typed call could unbalance the stack.
        if (!ctx.checks.expect_eq(probed->bytes_left, 0,
                                  name + " removes exactly its " + slots + " from the stack"))
            return;
        ctx.checks.expect_eq(probed->result, c.result, name + " returns " + std::to_string(c.result));
    }

    // Reset, or a 0 stored by the measured call would pass for one stored by the typed call.
    out = UNTOUCHED;
    ctx.checks.expect_eq(c.typed_call(&out), c.result, name + " through its prototype returns " +
                                                           std::to_string(c.result));
    if (c.stores_zero) ctx.checks.expect_eq(out, 0, name + " stores 0 in its out-integer");
    // Covers both calls, since the record was cleared before the first of them.
    expect_request_list(ctx, ctx.reader_a, {}, name + ": nothing reaches the reader");
}

}  // namespace

void check_constant_answers(Context& ctx) {
    for (const ConstantCase& c : constant_cases(ctx.lib)) run_case(ctx, c);
}

}  // namespace e2e
