// The call thunk of DEF_DLL (dll_thunk.h): copies a prepared stack image
// onto the machine stack, calls the function and hands back its result
// registers. One version per processor; on other systems this file is
// empty.
//
// A function that faults (most often because the declaration gives it a
// wrong type, so that it follows a bad pointer) must not take the program
// down without a word. The thunk is a frame-based exception handler: an
// exception that the function's own frames do not handle reaches it
// before any frame of the program, the function's frames are unwound as
// an __except block unwinds them, and the thunk returns with the code in
// the result. Exceptions that the library handles itself (as the system's
// own IsBadReadPtr does) never reach it.
#if defined(_WIN32) && (defined(__i386__) || defined(__x86_64__))
#include <windows.h>

#include "builtins/core/dll_thunk.h"

// Where a faulted call goes on: the thunk's own return path.
extern "C" char vesk_dll_call_recover[];

#if defined(__i386__)
namespace {

// The registration record that the thunk links into the thread's handler
// chain (FS:[0]): the system's two fields, then what the handler needs to
// bring the call back.
struct ThunkRecord {
  ThunkRecord* previous;
  void* handler;
  vesk::DllRawResult* result;
  DWORD frame_pointer;  // the thunk's EBP
};

}  // namespace

extern "C" EXCEPTION_DISPOSITION __cdecl vesk_dll_fault(EXCEPTION_RECORD* record, void* frame, CONTEXT* context,
                                                        void*) {
  if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) return ExceptionContinueSearch;
  auto* thunk = static_cast<ThunkRecord*>(frame);
  thunk->result->exception = record->ExceptionCode;
  // The handlers of the function's frames below this one run their
  // clean-up, and the chain ends at this record again.
  RtlUnwind(frame, nullptr, record, nullptr);
  context->Eip = reinterpret_cast<DWORD>(vesk_dll_call_recover);
  context->Ebp = thunk->frame_pointer;
  context->Esp = reinterpret_cast<DWORD>(thunk);
  return ExceptionContinueExecution;
}

// The image is the arguments as pushed, first argument lowest. A stdcall
// function removes [bytes] itself; a wrong argument count in the
// declaration leaves ESP elsewhere, which is measured and answered instead
// of running on with a broken stack.
asm(R"(
    .text
    .globl _vesk_dll_call
    .def _vesk_dll_call; .scl 2; .type 32; .endef
_vesk_dll_call:
    .intel_syntax noprefix
    push ebp
    mov ebp, esp
    push esi
    push edi
    push ebx
    push ebp                   # the handler's record at EBP-28
    push dword ptr [ebp+24]
    push offset _vesk_dll_fault
    push dword ptr fs:[0]
    mov dword ptr fs:[0], esp
    mov ecx, [ebp+16]          # bytes
    mov eax, esp
    sub eax, ecx
    and eax, -16               # the callee finds a 16-byte aligned stack
    mov esp, eax
    mov edi, esp
    mov esi, [ebp+12]
    cld
    rep movsb
    mov ebx, esp               # ESP at the call, kept across it
    call dword ptr [ebp+8]
    mov ecx, [ebp+24]
    mov [ecx], eax
    mov [ecx+4], edx
    test dword ptr [ebp+20], 2
    jz 4f
    fstp tbyte ptr [ecx+8]     # only a floating result is on the x87 stack
    jmp 1f
4:
    fnstsw ax                  # a function declared with another result may
    test ax, 0x3800            # still have left one there: the stack is
    jz 1f                      # empty (TOP 0) between calls, so it goes,
    fstp st(0)                 # or eight such calls would fill it
1:
    mov eax, ebx
    test dword ptr [ebp+20], 1
    jnz 2f
    add eax, [ebp+16]          # stdcall: the callee removed the image
2:
    mov edx, esp
    sub edx, eax
    mov eax, edx
3:
    mov ecx, [ebp-28]          # the chain as it was before the call
    mov dword ptr fs:[0], ecx
    lea esp, [ebp-12]
    pop ebx
    pop edi
    pop esi
    pop ebp
    ret
    .globl _vesk_dll_call_recover
_vesk_dll_call_recover:
    cld
    sub esp, 4                 # the x87 registers emptied, its control word kept
    fnstcw [esp]
    fninit
    fldcw [esp]
    xor eax, eax
    jmp 3b
    .att_syntax prefix
)");

#else  // __x86_64__

extern "C" EXCEPTION_DISPOSITION vesk_dll_fault(EXCEPTION_RECORD* record, void* frame, CONTEXT* context,
                                               DISPATCHER_CONTEXT* dispatch) {
  if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) return ExceptionContinueSearch;
  // [frame] is the thunk's RBP; the fifth argument, the result, sits in
  // the caller's part of the stack above the saved registers.
  auto* result = *reinterpret_cast<vesk::DllRawResult**>(static_cast<char*>(frame) + 64);
  result->exception = record->ExceptionCode;
  // Unwinds the function's frames and goes on at the recovery point
  // inside the thunk, with the thunk's registers: it does not return.
  RtlUnwindEx(frame, vesk_dll_call_recover, record, nullptr, context, dispatch->HistoryTable);
  return ExceptionContinueSearch;
}

// The image is 8-byte slots. The first four go in RCX, RDX, R8 and R9 and,
// for floating-point parameters, in XMM0-XMM3 too: loading both needs no
// knowledge of which a slot is. The slots stay on the stack as the
// callee's shadow space (at least 32 bytes). The caller removes the
// arguments in both conventions, so the stack cannot be left wrong. The
// unwind information names the thunk's frame register, which is what lets
// the system find the handler and come back to this frame.
asm(R"(
    .text
    .globl vesk_dll_call
    .def vesk_dll_call; .scl 2; .type 32; .endef
    .seh_proc vesk_dll_call
vesk_dll_call:
    .seh_handler vesk_dll_fault, @except
    .intel_syntax noprefix
    push rbp
    .seh_pushreg rbp
    push rsi
    .seh_pushreg rsi
    push rdi
    .seh_pushreg rdi
    mov rbp, rsp
    .seh_setframe rbp, 0
    .seh_endprologue
    mov [rbp+32], rcx          # the function, in its home slot
    mov rax, r8
    cmp rax, 32
    jae 1f
    mov rax, 32
1:
    add rax, 15
    and rax, -16
    sub rsp, rax
    and rsp, -16
    mov rdi, rsp
    mov rsi, rdx
    mov rcx, r8
    cld
    rep movsb
    mov rcx, [rsp]
    mov rdx, [rsp+8]
    mov r8, [rsp+16]
    mov r9, [rsp+24]
    movq xmm0, rcx
    movq xmm1, rdx
    movq xmm2, r8
    movq xmm3, r9
    call qword ptr [rbp+32]
    mov rcx, [rbp+64]          # the fifth argument: the result
    mov [rcx], rax
    movq qword ptr [rcx+8], xmm0
    xor eax, eax
2:
    mov rsp, rbp
    pop rdi
    pop rsi
    pop rbp
    ret
    .globl vesk_dll_call_recover
vesk_dll_call_recover:
    cld
    xor eax, eax
    jmp 2b
    .att_syntax prefix
    .seh_endproc
)");
#endif
#endif
