-- The n-body kernel: five bodies, 10^5 steps of 0.01, energy before and
-- after.
local PI = 3.141592653589793
local SOLAR_MASS = 4 * PI * PI
local DAYS = 365.24
local px, py, pz, vx, vy, vz, m = {}, {}, {}, {}, {}, {}, {}
-- Sun, Jupiter, Saturn, Uranus, Neptune.
px[0] = 0; py[0] = 0; pz[0] = 0; vx[0] = 0; vy[0] = 0; vz[0] = 0; m[0] = SOLAR_MASS
px[1] = 4.84143144246472090e+00; py[1] = -1.16032004402742839e+00; pz[1] = -1.03622044471123109e-01
vx[1] = 1.66007664274403694e-03 * DAYS; vy[1] = 7.69901118419740425e-03 * DAYS; vz[1] = -6.90460016972063023e-05 * DAYS
m[1] = 9.54791938424326609e-04 * SOLAR_MASS
px[2] = 8.34336671824457987e+00; py[2] = 4.12479856412430479e+00; pz[2] = -4.03523417114321381e-01
vx[2] = -2.76742510726862411e-03 * DAYS; vy[2] = 4.99852801234917238e-03 * DAYS; vz[2] = 2.30417297573763929e-05 * DAYS
m[2] = 2.85885980666130812e-04 * SOLAR_MASS
px[3] = 1.28943695621391310e+01; py[3] = -1.51111514016986312e+01; pz[3] = -2.23307578892655734e-01
vx[3] = 2.96460137564761618e-03 * DAYS; vy[3] = 2.37847173959480950e-03 * DAYS; vz[3] = -2.96589568540237556e-05 * DAYS
m[3] = 4.36624404335156298e-05 * SOLAR_MASS
px[4] = 1.53796971148509165e+01; py[4] = -2.59193146099879641e+01; pz[4] = 1.79258772950371181e-01
vx[4] = 2.68067772490389322e-03 * DAYS; vy[4] = 1.62824170038242295e-03 * DAYS; vz[4] = -9.51592254519715870e-05 * DAYS
m[4] = 5.15138902046611451e-05 * SOLAR_MASS
local nb = 5
local sqrt = math.sqrt

local function energy()
    local e = 0
    local i = 0
    while i < nb do
        e = e + 0.5 * m[i] * (vx[i] * vx[i] + vy[i] * vy[i] + vz[i] * vz[i])
        local j = i + 1
        while j < nb do
            local dx = px[i] - px[j]
            local dy = py[i] - py[j]
            local dz = pz[i] - pz[j]
            e = e - m[i] * m[j] / sqrt(dx * dx + dy * dy + dz * dz)
            j = j + 1
        end
        i = i + 1
    end
    return e
end

local t0 = os.clock()
-- Offset the sun's momentum.
local ox, oy, oz = 0, 0, 0
local i = 0
while i < nb do
    ox = ox + vx[i] * m[i]
    oy = oy + vy[i] * m[i]
    oz = oz + vz[i] * m[i]
    i = i + 1
end
vx[0] = -ox / SOLAR_MASS
vy[0] = -oy / SOLAR_MASS
vz[0] = -oz / SOLAR_MASS

local e0 = energy()
local steps, dt = 100000, 0.01
local step = 0
while step < steps do
    i = 0
    while i < nb do
        local mi = m[i]
        local j = i + 1
        while j < nb do
            local dx = px[i] - px[j]
            local dy = py[i] - py[j]
            local dz = pz[i] - pz[j]
            local d2 = dx * dx + dy * dy + dz * dz
            local mag = dt / (d2 * sqrt(d2))
            local mj = m[j] * mag
            vx[i] = vx[i] - dx * mj
            vy[i] = vy[i] - dy * mj
            vz[i] = vz[i] - dz * mj
            mi = mi * mag
            vx[j] = vx[j] + dx * mi
            vy[j] = vy[j] + dy * mi
            vz[j] = vz[j] + dz * mi
            mi = m[i]
            j = j + 1
        end
        i = i + 1
    end
    i = 0
    while i < nb do
        px[i] = px[i] + dt * vx[i]
        py[i] = py[i] + dt * vy[i]
        pz[i] = pz[i] + dt * vz[i]
        i = i + 1
    end
    step = step + 1
end
local e1 = energy()
local t1 = os.clock()
local ok = math.abs(e0 + 0.169075164) < 1e-9 and math.abs(e1 + 0.169079859) < 1e-9
print(string.format("BENCH nbody %s %d %.9f", ok and "ok" or "FAIL", math.floor((t1 - t0) * 1e6 + 0.5), e1))
