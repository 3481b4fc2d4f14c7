#include "stack_probe.h"

// The pushes and the call are written out by hand: code the compiler builds
// around a call may restore the stack pointer from the frame pointer and so
// hide what the callee removed.
extern "C" int32_t e2e_call_slots(const void* function, const int32_t* slots, int32_t count,
                                  int32_t* bytes_left);

asm(R"(
    .text
    .globl _e2e_call_slots
_e2e_call_slots:
    pushl %ebp
    movl %esp, %ebp
    pushl %esi
    pushl %edi
    movl 12(%ebp), %esi
    movl 16(%ebp), %ecx
    movl %esp, %edi
1:  testl %ecx, %ecx
    jz 2f
    decl %ecx
    pushl (%esi,%ecx,4)
    jmp 1b
2:  call *8(%ebp)
    movl %edi, %ecx
    subl %esp, %ecx
    movl 20(%ebp), %edx
    movl %ecx, (%edx)
    movl %edi, %esp
    popl %edi
    popl %esi
    popl %ebp
    ret
)");

namespace e2e {

std::optional<ProbedCall> call_with_slots(const void* function, const int32_t* slots, int32_t count) {
    ProbedCall call{};
    call.result = e2e_call_slots(function, slots, count, &call.bytes_left);
    return call;
}

}  // namespace e2e
