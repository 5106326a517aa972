// The n-body kernel: five bodies, 10^5 steps of 0.01, energy before and
// after.
var t0, t1, PI, SOLAR_MASS, DAYS, px, py, pz, vx, vy, vz, m, nb, i, j, step, steps, dt;
var dx, dy, dz, d2, mag, mi, mj, e, e0, e1, ox, oy, oz;
PI = 3.141592653589793;
SOLAR_MASS = 4 * PI * PI;
DAYS = 365.24;
// Sun, Jupiter, Saturn, Uranus, Neptune.
px[0] = 0; py[0] = 0; pz[0] = 0; vx[0] = 0; vy[0] = 0; vz[0] = 0; m[0] = SOLAR_MASS;
px[1] = 4.84143144246472090; py[1] = -1.16032004402742839; pz[1] = -0.103622044471123109;
vx[1] = 0.00166007664274403694 * DAYS; vy[1] = 0.00769901118419740425 * DAYS; vz[1] = -0.0000690460016972063023 * DAYS;
m[1] = 0.000954791938424326609 * SOLAR_MASS;
px[2] = 8.34336671824457987; py[2] = 4.12479856412430479; pz[2] = -0.403523417114321381;
vx[2] = -0.00276742510726862411 * DAYS; vy[2] = 0.00499852801234917238 * DAYS; vz[2] = 0.0000230417297573763929 * DAYS;
m[2] = 0.000285885980666130812 * SOLAR_MASS;
px[3] = 12.8943695621391310; py[3] = -15.1111514016986312; pz[3] = -0.223307578892655734;
vx[3] = 0.00296460137564761618 * DAYS; vy[3] = 0.00237847173959480950 * DAYS; vz[3] = -0.0000296589568540237556 * DAYS;
m[3] = 0.0000436624404335156298 * SOLAR_MASS;
px[4] = 15.3796971148509165; py[4] = -25.9193146099879641; pz[4] = 0.179258772950371181;
vx[4] = 0.00268067772490389322 * DAYS; vy[4] = 0.00162824170038242295 * DAYS; vz[4] = -0.0000951592254519715870 * DAYS;
m[4] = 0.0000515138902046611451 * SOLAR_MASS;
nb = 5;

t0 = get_timer();
// Offset the sun's momentum.
ox = 0; oy = 0; oz = 0;
for (i = 0; i < nb; i += 1) {
    ox += vx[i] * m[i];
    oy += vy[i] * m[i];
    oz += vz[i] * m[i];
}
vx[0] = -ox / SOLAR_MASS;
vy[0] = -oy / SOLAR_MASS;
vz[0] = -oz / SOLAR_MASS;

e = 0;
for (i = 0; i < nb; i += 1) {
    e += 0.5 * m[i] * (vx[i] * vx[i] + vy[i] * vy[i] + vz[i] * vz[i]);
    for (j = i + 1; j < nb; j += 1) {
        dx = px[i] - px[j];
        dy = py[i] - py[j];
        dz = pz[i] - pz[j];
        e -= m[i] * m[j] / sqrt(dx * dx + dy * dy + dz * dz);
    }
}
e0 = e;
steps = 100000;
dt = 0.01;
for (step = 0; step < steps; step += 1) {
    for (i = 0; i < nb; i += 1) {
        mi = m[i];
        for (j = i + 1; j < nb; j += 1) {
            dx = px[i] - px[j];
            dy = py[i] - py[j];
            dz = pz[i] - pz[j];
            d2 = dx * dx + dy * dy + dz * dz;
            mag = dt / (d2 * sqrt(d2));
            mj = m[j] * mag;
            vx[i] -= dx * mj;
            vy[i] -= dy * mj;
            vz[i] -= dz * mj;
            mi = mi * mag;
            vx[j] += dx * mi;
            vy[j] += dy * mi;
            vz[j] += dz * mi;
            mi = m[i];
        }
    }
    for (i = 0; i < nb; i += 1) {
        px[i] += dt * vx[i];
        py[i] += dt * vy[i];
        pz[i] += dt * vz[i];
    }
}
e = 0;
for (i = 0; i < nb; i += 1) {
    e += 0.5 * m[i] * (vx[i] * vx[i] + vy[i] * vy[i] + vz[i] * vz[i]);
    for (j = i + 1; j < nb; j += 1) {
        dx = px[i] - px[j];
        dy = py[i] - py[j];
        dz = pz[i] - pz[j];
        e -= m[i] * m[j] / sqrt(dx * dx + dy * dy + dz * dz);
    }
}
e1 = e;
t1 = get_timer();
// Comparisons allow the runtime's epsilon, so the difference is scaled up first.
if (abs(e0 + 0.169075164) * 1000000000 < 1 && abs(e1 + 0.169079859) * 1000000000 < 1)
    show_debug_message("BENCH nbody ok " + string(t1 - t0) + " " + string_format(e1, 1, 9));
else show_debug_message("BENCH nbody FAIL " + string(t1 - t0) + " " + string_format(e0, 1, 9) + " " + string_format(e1, 1, 9));
game_end();
