-- Wall and process CPU clocks through LuaJIT's FFI (both engines run LuaJIT). CPU time covers
-- every thread of the process (the GL driver's rasterizer threads too); on a shared machine it
-- varies far less than wall time.
local ffi = require("ffi")
pcall(ffi.cdef, [[
    struct bench_timespec { long tv_sec; long tv_nsec; };
    int clock_gettime(int clock, struct bench_timespec* ts);
]])
local ts = ffi.new("struct bench_timespec")
local function read(clock)
    ffi.C.clock_gettime(clock, ts)
    return tonumber(ts.tv_sec) + tonumber(ts.tv_nsec) * 1e-9
end
return {
    wall = function() return read(1) end, -- CLOCK_MONOTONIC
    cpu = function() return read(2) end,  -- CLOCK_PROCESS_CPUTIME_ID
}
