// A library loaded with dlopen whose thread-local block is made by malloc
// on its first use in a thread, as the GL driver's compiler library's is.
extern "C" {

thread_local char g_threadLocalBlock[40] = {1};

void* ThreadLocalBlock() { return g_threadLocalBlock; }

}  // extern "C"
