-- Two clients meet through the facilitator: the asking side punches through and connects.
local a, b = RaknetInstance(), RaknetInstance()
for _, inst in ipairs({a, b}) do
    local ok, err = inst:host(0, 4, "IPV4", "127.0.0.1")
    expect(ok, "host " .. tostring(err))
    ok, err = inst:attachToNatPunchthrough("127.0.0.1", NAT_PORT)
    expect(ok, "attach " .. tostring(err))
    expect(waitFor(inst, 16) ~= nil, "connected to the facilitator")
end
-- An unknown target is refused by the facilitator.
expect(a:openNat("12345", "127.0.0.1", NAT_PORT), "request sent")
expect(waitFor(a, 68) ~= nil, "target not connected")
expect(a:readGuid() == "12345", "the refused target")

expect(a:openNat(b:getMyGuid(), "127.0.0.1", NAT_PORT), "request for b")
expect(waitFor(a, 73) == b:getMyGuid(), "a punched through to b")
expect(a:getPacketSenderAddress() == "127.0.0.1|" .. b:getMyPort(), "b's address")
expect(waitFor(b, 73) == a:getMyGuid(), "b saw a's punch")
expect(waitFor(a, 16) == b:getMyGuid(), "a connected to b through the opening")
expect(waitFor(b, 19) == a:getMyGuid(), "b has a new incoming connection")
expect(not RaknetInstance():openNat(b:getMyGuid()), "openNat without attaching")
print("nat done")
