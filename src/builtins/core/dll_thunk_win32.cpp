// The call thunk of DEF_DLL: copies a prepared stack image onto the machine
// stack, calls the function and hands back its result registers. One
// version per processor; on other systems this file is empty.
//
//   int32_t vesk_dll_call(const void* function, const void* image,
//                         size_t bytes, int32_t flags, DllRawResult* result)
//
// [flags]: 1 the caller removes the arguments (CDECL), 2 the result is a
// floating-point number. The answer is how many bytes the stack pointer
// is off after the call (0 when it is where the convention puts it).
#if defined(_WIN32) && defined(__i386__)
// 32-bit: the image is the arguments as pushed, first argument lowest.
// A stdcall function removes [bytes] itself; a wrong argument count in
// the declaration leaves ESP elsewhere, which is measured and answered
// instead of running on with a broken stack.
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
    jz 1f
    fstp tbyte ptr [ecx+8]     # only a floating result is on the x87 stack
1:
    mov eax, ebx
    test dword ptr [ebp+20], 1
    jnz 2f
    add eax, [ebp+16]          # stdcall: the callee removed the image
2:
    mov edx, esp
    sub edx, eax
    mov eax, edx
    lea esp, [ebp-12]
    pop ebx
    pop edi
    pop esi
    pop ebp
    ret
    .att_syntax prefix
)");
#elif defined(_WIN32) && defined(__x86_64__)
// 64-bit: the image is 8-byte slots. The first four go in RCX, RDX, R8 and
// R9 and, for floating-point parameters, in XMM0-XMM3 too: loading both
// needs no knowledge of which a slot is. The slots stay on the stack as
// the callee's shadow space (at least 32 bytes). The caller removes the
// arguments in both conventions, so the stack cannot be left wrong.
asm(R"(
    .text
    .globl vesk_dll_call
    .def vesk_dll_call; .scl 2; .type 32; .endef
    .seh_proc vesk_dll_call
vesk_dll_call:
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
    mov rsp, rbp
    pop rdi
    pop rsi
    pop rbp
    ret
    .att_syntax prefix
    .seh_endproc
)");
#endif
