# Writes OUTPUT: one entry point per function of the kernel's realisation (the functions of
# namespace kv::kernel that the OBJECTS define, '|'-separated object files), each jumping through
# a slot that geom3d/kernel/kernel_loader.cpp fills when the realisation's library is first opened
# (x86-64, System V), and the part the slots' first calls share: it keeps the argument registers
# across kv_kernel_bind and goes on where that returns. Entry points begin with endbr64 (a no-op
# unless indirect-branch tracking is on), as the slots' jumps are indirect.
# Run as: cmake -DNM=.. -DOBJECTS=.. -DOUTPUT=.. -P kernel_stubs.cmake
string(REPLACE "|" ";" objects "${OBJECTS}")
set(names)
foreach(object IN LISTS objects)
  execute_process(COMMAND ${NM} --defined-only ${object}
    OUTPUT_VARIABLE listing RESULT_VARIABLE failed ERROR_VARIABLE why)
  if(failed)
    message(FATAL_ERROR "kernel_stubs: ${NM} could not list ${object}: ${why}")
  endif()
  string(REGEX MATCHALL "[0-9a-f]+ T _ZNK?2kv6kernel[A-Za-z0-9_]+" found "${listing}")
  foreach(line IN LISTS found)
    string(REGEX REPLACE "^[0-9a-f]+ T " "" name "${line}")
    list(APPEND names ${name})
  endforeach()
endforeach()
list(REMOVE_DUPLICATES names)
list(SORT names)
list(LENGTH names count)
if(count EQUAL 0)
  message(FATAL_ERROR "kernel_stubs: ${OBJECTS} define no function of the kernel")
endif()

set(code "// Written by cmake/scripts/kernel_stubs.cmake; not edited by hand.\n")
string(APPEND code "// ${count} functions of the kernel's realisation, each a jump through its slot; a slot starts\n")
string(APPEND code "// at a stub that hands its number to kv_kernel_bind (in kernel_loader.cpp).\n\n")
string(APPEND code "extern \"C\" {\n")
string(APPEND code "__attribute__((visibility(\"hidden\"))) extern const unsigned kv_kernel_count = ${count};\n")
string(APPEND code "__attribute__((visibility(\"hidden\"))) extern const char* const kv_kernel_names[] = {\n")
foreach(name IN LISTS names)
  string(APPEND code "    \"${name}\",\n")
endforeach()
string(APPEND code "};\n}\n\nasm(R\"(\n")
string(APPEND code "  .text\n")
set(index 0)
set(slots "")
foreach(name IN LISTS names)
  math(EXPR offset "${index} * 8")
  string(APPEND code "  .globl ${name}\n  .hidden ${name}\n  .type ${name}, @function\n  .p2align 4\n")
  string(APPEND code "${name}:\n  endbr64\n  jmp *kv_kernel_slots+${offset}(%rip)\n  .size ${name}, .-${name}\n")
  string(APPEND code ".Lkv_kernel_lazy_${index}:\n  endbr64\n  movl $${index}, %r11d\n  jmp kv_kernel_bind_common\n")
  string(APPEND slots "  .quad .Lkv_kernel_lazy_${index}\n")
  math(EXPR index "${index} + 1")
endforeach()
# r11 holds the slot's number; the stack is as the caller left it, since the entry point and the
# stub only jump. The argument registers (and al, the vector count of a variadic call) are kept
# across kv_kernel_bind, then the call goes on to the address it returned.
string(APPEND code [[
  .p2align 4
  .type kv_kernel_bind_common, @function
kv_kernel_bind_common:
  pushq %rbp
  movq %rsp, %rbp
  subq $192, %rsp
  movq %rdi, 0(%rsp)
  movq %rsi, 8(%rsp)
  movq %rdx, 16(%rsp)
  movq %rcx, 24(%rsp)
  movq %r8, 32(%rsp)
  movq %r9, 40(%rsp)
  movq %rax, 48(%rsp)
  movaps %xmm0, 64(%rsp)
  movaps %xmm1, 80(%rsp)
  movaps %xmm2, 96(%rsp)
  movaps %xmm3, 112(%rsp)
  movaps %xmm4, 128(%rsp)
  movaps %xmm5, 144(%rsp)
  movaps %xmm6, 160(%rsp)
  movaps %xmm7, 176(%rsp)
  movl %r11d, %edi
  call kv_kernel_bind
  movq %rax, %r11
  movq 0(%rsp), %rdi
  movq 8(%rsp), %rsi
  movq 16(%rsp), %rdx
  movq 24(%rsp), %rcx
  movq 32(%rsp), %r8
  movq 40(%rsp), %r9
  movq 48(%rsp), %rax
  movaps 64(%rsp), %xmm0
  movaps 80(%rsp), %xmm1
  movaps 96(%rsp), %xmm2
  movaps 112(%rsp), %xmm3
  movaps 128(%rsp), %xmm4
  movaps 144(%rsp), %xmm5
  movaps 160(%rsp), %xmm6
  movaps 176(%rsp), %xmm7
  movq %rbp, %rsp
  popq %rbp
  jmp *%r11
  .size kv_kernel_bind_common, .-kv_kernel_bind_common
]])
string(APPEND code "  .data\n  .p2align 3\n  .globl kv_kernel_slots\n  .hidden kv_kernel_slots\n  .type kv_kernel_slots, @object\n")
string(APPEND code "kv_kernel_slots:\n${slots}  .size kv_kernel_slots, .-kv_kernel_slots\n  .text\n)\");\n")

# Rewritten only when it changes, so a rebuild does not recompile it.
set(old "")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
endif()
if(NOT old STREQUAL code)
  file(WRITE ${OUTPUT} "${code}")
endif()
