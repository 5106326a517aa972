// Rings of light that pulse outwards from the sun's centre.
precision mediump float;
uniform float u_time;
varying vec4 v_colour;
varying float v_distance;
void main()
{
    float ring = 0.85 + 0.15 * sin(v_distance * 0.4 - u_time * 4.0);
    gl_FragColor = vec4(v_colour.rgb * ring, v_colour.a);
}
