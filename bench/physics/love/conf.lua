-- Headless: only the modules the physics scene needs.
function love.conf(t)
    t.window = false
    t.console = false
    t.modules.audio = false
    t.modules.sound = false
    t.modules.graphics = false
    t.modules.window = false
    t.modules.joystick = false
    t.modules.video = false
    t.modules.font = false
    t.modules.image = false
end
