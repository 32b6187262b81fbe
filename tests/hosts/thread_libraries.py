# Run inside gdb (-x) on a process that hangs: one line per thread naming the shared objects its
# frames run in, innermost first ("main" for the program itself), so that a script can tell whether
# a thread is stopped inside a given library without depending on debug information.
import gdb


def object_of(frame):
    name = gdb.solib_name(frame.pc())
    return name if name else "main"


for thread in sorted(gdb.selected_inferior().threads(), key=lambda t: t.num):
    thread.switch()
    objects = []
    frame = gdb.newest_frame()
    while frame is not None:
        name = object_of(frame)
        if not objects or objects[-1] != name:
            objects.append(name)
        try:
            frame = frame.older()
        except gdb.error:
            break
    print("thread %d (LWP %d) objects: %s" % (thread.num, thread.ptid[1], " | ".join(objects)))
