#vertexprogram
void main()
{
    gl_Position = ftransform();
    gl_TexCoord[0] = gl_TextureMatrix[0] * gl_MultiTexCoord0;
}
#fragmentprogram
// Depth of field and ambient occlusion: the "Depth" sampler's value in red
// and green, "Base"'s blue, at half alpha.
uniform sampler2D Base;
uniform sampler2D Depth;
void main()
{
    vec2 uv = gl_TexCoord[0].st;
    float d = texture2D(Depth, uv).r;
    gl_FragColor = vec4(d, d, texture2D(Base, uv).b, 0.5);
}
